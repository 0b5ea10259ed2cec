#pragma once

#include "eco/eco_room_member.h"
#include "eco/eco_room_queue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The room this device is in or is joining. A plain value, copied freely.
struct EcoRoomState {
    std::string code;
    std::string leaderId; // empty while a join is pending
    std::vector<EcoRoomMember> members; // this device's own entry included
    std::vector<EcoRoom::QueueItem> queue; // the shared song queue, next song first
    std::string selfId;
    bool joined = false; // false while a join is pending

    // The first member whose id is the leader's, or none.
    std::optional<EcoRoomMember> leader() const;
    // The first member at `ip`, or none.
    std::optional<EcoRoomMember> memberWithIp(std::string_view ip) const;
    // The first member with `id`, or none.
    std::optional<EcoRoomMember> memberWithId(std::string_view id) const;
    bool isLeader() const { return joined && leaderId == selfId; }

    bool operator==(const EcoRoomState&) const = default;
};

} // namespace quillon
