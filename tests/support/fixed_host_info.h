#pragma once

#include "platform/host_info.h"

#include <string>

namespace quillon::test {

class FixedHostInfo final : public HostInfo {
public:
    explicit FixedHostInfo(std::string name = "Studio") : m_name(std::move(name)) {}
    std::string computerName() const override { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

private:
    std::string m_name;
};

} // namespace quillon::test
