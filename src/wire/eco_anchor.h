#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::Eco {

// The timing anchor of one timed audio session: frame `seq0` is due at `t0` on the sender's
// clock, each later frame 10 ms after the one before. Wire text: sid|seq0|t0|fmt, numbers in
// base-36, at most 49 bytes.
struct Anchor {
    std::string sid; // 1 to 8 base-36 digits
    int64_t seq0 = 0; // at least 0
    int64_t t0 = 0; // sender's uptime in µs, at least 0
    std::string fmt; // 1 to 12 of 0-9, a-z; the Mac sends "o48m10"

    // Nothing when a field breaks its rule.
    std::optional<std::string> encode() const;
    // Nothing unless the text has exactly four valid fields.
    static std::optional<Anchor> parse(std::string_view text);

    bool operator==(const Anchor&) const = default;
};

} // namespace quillon::Eco
