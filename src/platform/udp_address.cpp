/*
 * Converts between dotted IPv4 text and the packed address with inet_pton and inet_ntop; the port
 * passes through as given.
 */
#include "platform/udp_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>

namespace quillon {

std::optional<UDPAddress> UDPAddress::parse(const std::string& host, uint16_t port)
{
    in_addr address {};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1)
        return std::nullopt;
    // inet_pton has written s_addr in network byte order, so ip takes it unswapped.
    return UDPAddress { address.s_addr, port };
}

std::string UDPAddress::host() const
{
    std::array<char, INET_ADDRSTRLEN> text {};
    const in_addr address { ip };
    inet_ntop(AF_INET, &address, text.data(), text.size());
    return text.data();
}

} // namespace quillon
