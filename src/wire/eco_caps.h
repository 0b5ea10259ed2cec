#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::Eco {

// A capability message. Wire text: proto (decimal) | plat | caps (lower-case hexadecimal) |
// id, and a fifth field "r" on a reply; at most 28 bytes.
struct Caps {
    int proto = 0; // 0 to 99; the Mac sends 1
    char plat = 0; // one of "aimwth"; the Mac is 'm'
    int64_t caps = 0; // capability bits: 1 timed audio, 2 clock, 4 state, 8 rooms, 256 quality
    std::string id; // the sender's id
    bool reply = false; // answers another capability message

    // Nothing when a field breaks its rule (caps outside 0 to 2^32 - 1 included: the text
    // carries at most 8 hexadecimal digits).
    std::optional<std::string> encode() const;
    // Nothing unless the text has 4 valid fields, or 5 with "r" last. Caps digits are read as
    // 32 bits and widened as a signed number: "ffffffff" reads as -1.
    static std::optional<Caps> parse(std::string_view text);

    bool operator==(const Caps&) const = default;
};

} // namespace quillon::Eco
