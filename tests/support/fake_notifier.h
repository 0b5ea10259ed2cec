/*
 * Counts permission requests and keeps posted notifications in call order without showing them; a
 * post is recorded whether or not permission was requested first.
 */
#pragma once

#include "platform/notifier.h"

#include <string>
#include <vector>

namespace quillon::test {

// Records permission requests and notifications.
class FakeNotifier final : public Notifier {
public:
    struct Posted {
        std::string title;
        std::string body;
        bool operator==(const Posted&) const = default;
    };

    void requestPermission() override { ++permissionRequests; }
    void post(const std::string& title, const std::string& body) override { posted.push_back({ title, body }); }

    int permissionRequests = 0;
    std::vector<Posted> posted;
};

} // namespace quillon::test
