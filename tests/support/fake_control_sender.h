/*
 * Appends each send to the public `sent` list in call order, so a test can compare whole messages
 * with == and no network is touched.
 */
#pragma once

#include "models/control_sender.h"

#include <string>
#include <vector>

namespace quillon::test {

// Records each control message a model sends.
class FakeControlSender final : public ControlSender {
public:
    struct Sent {
        ControlType type;
        std::string text;
        std::string host;
        uint16_t port = 0;
        int copies = 0;
        bool operator==(const Sent&) const = default;
    };

    void sendToPhone(ControlType type, std::string_view text, const std::string& host, uint16_t port,
                     int copies) override
    {
        // The text is copied out of the view, so the record stays valid after the caller's buffer
        // is gone.
        sent.push_back({ type, std::string(text), host, port, copies });
    }

    std::vector<Sent> sent;
};

} // namespace quillon::test
