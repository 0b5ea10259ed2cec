/*
 * Answers host queries from values the test sets, never from the real machine. Until it sets them,
 * there are no addresses and no default route interface, and the name is "Studio" unless the
 * constructor gets another.
 */
#pragma once

#include "platform/host_info.h"

#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

class FixedHostInfo final : public HostInfo {
public:
    explicit FixedHostInfo(std::string name = "Studio") : m_name(std::move(name)) {}
    std::string computerName() const override { return m_name; }
    std::vector<InterfaceAddress> ipv4Addresses() const override { return addresses; }
    std::optional<std::string> defaultRouteInterface() const override { return defaultInterface; }
    void setName(std::string name) { m_name = std::move(name); }

    std::vector<InterfaceAddress> addresses;
    std::optional<std::string> defaultInterface;

private:
    std::string m_name;
};

} // namespace quillon::test
