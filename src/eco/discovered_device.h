#pragma once

#include <string>

namespace quillon {

// A phone found by DNS-SD. Its identity is the service name.
struct DiscoveredDevice {
    std::string name;   // the DNS-SD service name
    std::string host;   // IPv4 address, dotted decimal
    int port = 0;       // the port the service advertises
    std::string role;   // the TXT item "role", or ""
    std::string device; // the display label; also the key of the user's phone selection

    bool operator==(const DiscoveredDevice&) const = default;
};

} // namespace quillon
