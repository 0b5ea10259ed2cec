#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon::EcoRoom {

// Leave or kick ("C"). Wire text: code|id|l (the sender leaves) or code|id|k (the leader
// removes the receiver, or refuses it as a joiner; the id is then the leader's own).
struct Leave {
    std::string code;
    std::string id;
    bool kick = false;

    bool operator==(const Leave&) const = default;
};

// Nothing unless the code and the id are valid.
std::optional<std::string> encodeLeave(const Leave& leave);
std::optional<Leave> parseLeave(std::string_view text);

} // namespace quillon::EcoRoom
