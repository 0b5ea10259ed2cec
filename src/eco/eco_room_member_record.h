#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon::EcoRoom {

// One member record ("B"): a numbered record of a full roster (index 1 to total), or a
// single-member change (index 0), in which role "x" means removal. Wire text:
// index/total|id|ip|role|name, index and total in base-36; at most 53 bytes.
struct Member {
    int index = 0;
    int total = 1; // 1 to 999
    std::string id;
    std::string ip;
    char role = 'r'; // r, c, d; x only at index 0
    std::string name;

    // Nothing when a field breaks its rule; the name is written sanitised to 24 bytes.
    std::optional<std::string> encode() const;
    // Nothing unless there are exactly five valid fields; the name is taken unchanged.
    static std::optional<Member> parse(std::string_view text);

    bool operator==(const Member&) const = default;
};

} // namespace quillon::EcoRoom
