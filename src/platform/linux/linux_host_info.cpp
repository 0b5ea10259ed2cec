/*
 * Answers each question about the machine by asking the system afresh: no result is kept, so a new
 * name, address or route shows at the next call. Failures are not reported as such: the name falls
 * through to the next source, the addresses come back as an empty list and the route as none.
 */
#include "platform/linux/linux_host_info.h"

#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

#include <ifaddrs.h>
#include <net/route.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon {

namespace {

// machine-info is a shell-style KEY=VALUE file; values may be quoted.
std::string prettyHostName(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    constexpr std::string_view key = "PRETTY_HOSTNAME=";
    while (std::getline(in, line)) {
        // rfind() from position 0 matches only at the start of the line, so a commented-out or
        // indented key is passed over.
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        std::string unescaped;
        for (size_t i = 0; i < value.size(); ++i) {
            // The backslash goes and the character after it stays as it is. A backslash at the
            // very end has nothing to escape and is kept.
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unescaped += value[i];
        }
        // The first matching line decides; if its value is empty, computerName() goes on to the
        // kernel's name.
        return unescaped;
    }
    return {};
}

} // namespace

LinuxHostInfo::LinuxHostInfo(std::filesystem::path machineInfo, std::filesystem::path routeTable)
    : m_machineInfo(std::move(machineInfo))
    , m_routeTable(std::move(routeTable))
{
}

std::string LinuxHostInfo::computerName() const
{
    if (std::string pretty = prettyHostName(m_machineInfo); !pretty.empty())
        return pretty;
    char buffer[256] = {};
    // One byte less than the zeroed buffer, so a name cut short still ends in a null.
    if (gethostname(buffer, sizeof buffer - 1) == 0 && buffer[0] != '\0')
        return buffer;
    return "Mac";
}

std::vector<HostInfo::InterfaceAddress> LinuxHostInfo::ipv4Addresses() const
{
    std::vector<InterfaceAddress> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Entries without an address have a null ifa_addr, so that test must come first.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name)
            continue;
        char host[NI_MAXHOST] = {};
        // NI_NUMERICHOST gives the dotted form without a name lookup, which could block.
        if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        addresses.push_back({ entry->ifa_name, host });
    }
    freeifaddrs(list);
    return addresses;
}

std::optional<std::string> LinuxHostInfo::defaultRouteInterface() const
{
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ..., numbers in hex but
    // the counters and the metric in decimal. The default route has destination and mask 0;
    // of several, the lowest metric wins, as in the kernel's own choice.
    std::ifstream table(m_routeTable);
    std::string line;
    std::getline(table, line); // header
    std::optional<std::string> best;
    long bestMetric = std::numeric_limits<long>::max();
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, mask;
        unsigned long flags = 0;
        long refCount = 0, use = 0, metric = 0;
        if (!(fields >> iface >> destination >> gateway >> std::hex >> flags >> std::dec >> refCount >> use >> metric
                     >> mask))
            continue;
        if (destination != "00000000" || mask != "00000000" || !(flags & RTF_UP))
            continue;
        // Strictly lower, so of equal metrics the first row stays: with 600, 100 and 100 the
        // second row wins.
        if (!best || metric < bestMetric) {
            best = iface;
            bestMetric = metric;
        }
    }
    return best;
}

} // namespace quillon
