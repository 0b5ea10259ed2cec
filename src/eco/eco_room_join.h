#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon::EcoRoom {

// A request to join a room ("@"). Wire text: code|id|name|role, at most 38 bytes.
struct Join {
    std::string code; // room code in its exact form
    std::string id;   // the joiner's id
    std::string name; // the joiner's name
    char role = 'r';  // r, c or d

    // Nothing unless code, id and role are valid; the name is written sanitised to 24 bytes.
    std::optional<std::string> encode() const;
    // Nothing unless there are exactly four valid fields; the name (at most 24 bytes, may be
    // empty) is taken unchanged.
    static std::optional<Join> parse(std::string_view text);

    bool operator==(const Join&) const = default;
};

} // namespace quillon::EcoRoom
