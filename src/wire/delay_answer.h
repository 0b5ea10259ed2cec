#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// The answer to a phone's delay query: the query's text as it came, "|", then the delay in
// whole milliseconds in decimal.
struct DelayAnswer {
    // What the answer adds to the receive mixer's delay.
    static constexpr int64_t kExtraMs = 25;

    std::string query;
    int64_t delayMs = 0;

    std::string encode() const;
    // The query is everything before the last "|" (it may hold bars of its own); nothing when
    // there is no "|" or what follows the last one is not a whole decimal number.
    static std::optional<DelayAnswer> parse(std::string_view text);

    bool operator==(const DelayAnswer&) const = default;
};

} // namespace quillon
