#pragma once

#include "platform/host_info.h"

#include <filesystem>

namespace quillon {

// The pretty host name (PRETTY_HOSTNAME in /etc/machine-info, as hostnamectl sets it), else the
// kernel's host name, else "Mac". Addresses come from getifaddrs, the default route from the
// kernel's IPv4 routing table.
class LinuxHostInfo final : public HostInfo {
public:
    explicit LinuxHostInfo(std::filesystem::path machineInfo = "/etc/machine-info",
                           std::filesystem::path routeTable = "/proc/net/route");
    std::string computerName() const override;
    std::vector<InterfaceAddress> ipv4Addresses() const override;
    std::optional<std::string> defaultRouteInterface() const override;

private:
    std::filesystem::path m_machineInfo;
    std::filesystem::path m_routeTable;
};

} // namespace quillon
