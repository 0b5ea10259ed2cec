#pragma once

#include "models/notice_sink.h"

#include <string>
#include <vector>

namespace quillon::test {

// Keeps every notice shown, in order.
class FakeNoticeSink final : public NoticeSink {
public:
    void show(const std::string& text) override { shown.push_back(text); }
    // The latest notice; "" before the first.
    std::string last() const { return shown.empty() ? std::string() : shown.back(); }

    std::vector<std::string> shown;
};

} // namespace quillon::test
