#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillon {

// Facts about this computer that phones see.
class HostInfo {
public:
    // One IPv4 address of a network interface.
    struct InterfaceAddress {
        std::string interface; // e.g. "wlan0"
        std::string address;   // dotted numeric text
        bool operator==(const InterfaceAddress&) const = default;
    };

    virtual ~HostInfo() = default;

    // The computer's name as people know it; "Mac" when the system gives none (the phones
    // expect some name).
    virtual std::string computerName() const = 0;

    // Every IPv4 address of every interface, in the system's order; empty when the system
    // cannot list them. Read anew at every call: addresses come and go with the network.
    virtual std::vector<InterfaceAddress> ipv4Addresses() const = 0;

    // The interface that carries the default route, or none without one.
    virtual std::optional<std::string> defaultRouteInterface() const = 0;
};

} // namespace quillon
