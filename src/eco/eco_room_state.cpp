/*
 * Finds members by linear search and returns copies, so a result outlives later roster changes.
 * Where an id or address stands twice, the first entry wins.
 */
#include "eco/eco_room_state.h"

#include <algorithm>

namespace quillon {
namespace {

template <typename Predicate>
std::optional<EcoRoomMember> firstMember(const std::vector<EcoRoomMember>& members, Predicate predicate)
{
    const auto it = std::find_if(members.begin(), members.end(), predicate);
    if (it == members.end())
        return std::nullopt;
    return *it;
}

} // namespace

std::optional<EcoRoomMember> EcoRoomState::leader() const
{
    // Gives none when no member carries leaderId, so callers must test the result before using it.
    return memberWithId(leaderId);
}

std::optional<EcoRoomMember> EcoRoomState::memberWithIp(std::string_view ip) const
{
    return firstMember(members, [&](const EcoRoomMember& member) { return member.ip == ip; });
}

std::optional<EcoRoomMember> EcoRoomState::memberWithId(std::string_view id) const
{
    return firstMember(members, [&](const EcoRoomMember& member) { return member.id == id; });
}

} // namespace quillon
