#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::EcoRoom {

// A leader advertising its room to devices outside it ("D"). Wire text:
// code|leader|count|o or l|name, the count in base-36; at most 41 bytes.
struct Announce {
    std::string code;
    std::string leader;
    int64_t count = 0; // members: 0 to 999 when sent, up to 46655 when read
    bool open = false; // the room takes joiners
    std::string name;  // the leader's name

    // Nothing when a field breaks its rule; the name is written sanitised to 24 bytes.
    std::optional<std::string> encode() const;
    // Nothing unless there are exactly five valid fields; the name is taken unchanged.
    static std::optional<Announce> parse(std::string_view text);

    bool operator==(const Announce&) const = default;
};

} // namespace quillon::EcoRoom
