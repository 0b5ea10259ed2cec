#pragma once

#include <cstdint>
#include <string>

namespace quillon {

// Where a device-sync or room datagram goes: a dotted IPv4 host and a UDP port.
struct EcoAddress {
    std::string host;
    uint16_t port = 0;
    bool operator==(const EcoAddress&) const = default;
};

} // namespace quillon
