#pragma once

#include <cstdint>
#include <string>

namespace quillon {

// An open room that another leader nearby announced.
struct EcoNearbyParty {
    std::string code;
    std::string leaderId;
    int64_t count = 0; // members, as announced
    std::string name;  // the leader's name
    std::string ip;    // where the announcement came from
    uint16_t port = 0;
    double seenAt = 0; // arrival, in seconds of the room clock

    bool operator==(const EcoNearbyParty&) const = default;
};

} // namespace quillon
