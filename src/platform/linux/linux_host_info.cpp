#include "platform/linux/linux_host_info.h"

#include <fstream>
#include <string_view>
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
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        std::string unescaped;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unescaped += value[i];
        }
        return unescaped;
    }
    return {};
}

} // namespace

LinuxHostInfo::LinuxHostInfo(std::filesystem::path machineInfo)
    : m_machineInfo(std::move(machineInfo))
{
}

std::string LinuxHostInfo::computerName() const
{
    if (std::string pretty = prettyHostName(m_machineInfo); !pretty.empty())
        return pretty;
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) == 0 && buffer[0] != '\0')
        return buffer;
    return "Mac";
}

} // namespace quillon
