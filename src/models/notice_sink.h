#pragma once

#include <string>

namespace quillon {

// Where a model's notices go: the one notice line the views show.
class NoticeSink {
public:
    virtual ~NoticeSink() = default;

    virtual void show(const std::string& text) = 0;
};

} // namespace quillon
