#pragma once

#include "platform/host_info.h"

#include <filesystem>

namespace quillon {

// The pretty host name (PRETTY_HOSTNAME in /etc/machine-info, as hostnamectl sets it), else the
// kernel's host name, else "Mac".
class LinuxHostInfo final : public HostInfo {
public:
    explicit LinuxHostInfo(std::filesystem::path machineInfo = "/etc/machine-info");
    std::string computerName() const override;

private:
    std::filesystem::path m_machineInfo;
};

} // namespace quillon
