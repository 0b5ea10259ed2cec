#pragma once

#include <cstdint>
#include <string>

namespace quillon {

// One member of a party room as this device knows it.
struct EcoRoomMember {
    std::string id;   // 4-character device id
    std::string ip;   // dotted IPv4 address its datagrams come from
    uint16_t port = 0;
    std::string name; // may be empty
    char role = 'r';  // r, c or d as declared on joining
    double seenAt = 0; // last heard from or listed by the leader, in seconds of the room clock

    bool operator==(const EcoRoomMember&) const = default;
};

} // namespace quillon
