#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

// An IPv4 address and port, parsed once so that repeated sends to it skip the text.
struct UDPAddress {
    uint32_t ip = 0;   // network byte order
    uint16_t port = 0; // host byte order

    // From dotted IPv4 text; none for anything else.
    static std::optional<UDPAddress> parse(const std::string& host, uint16_t port);
    // The dotted text again (it fits a string's inline storage: no allocation).
    std::string host() const;

    bool operator==(const UDPAddress&) const = default;
};

} // namespace quillon
