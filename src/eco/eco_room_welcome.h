#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::EcoRoom {

// The leader's room summary ("A"), sent to a joiner and as heartbeat. Wire text:
// code|leaderId|count|digest, the numbers in base-36.
struct Welcome {
    std::string code;
    std::string leaderId;
    int64_t count = 0;  // members, 1 to 3 base-36 digits on the wire
    int64_t digest = 0; // roster digest, 1 to 6 base-36 digits on the wire

    bool operator==(const Welcome&) const = default;
};

// Nothing unless code and leader id are valid and both numbers are at least 0 and fit their
// field (a text no receiver could read is not sent).
std::optional<std::string> encodeWelcome(const Welcome& welcome);
std::optional<Welcome> parseWelcome(std::string_view text);

} // namespace quillon::EcoRoom
