#pragma once

#include "models/phone_browser.h"

#include <string>
#include <vector>

namespace quillon::test {

// A fixed list of discovered phones; keeps the own service name it is told.
class FakePhoneBrowser final : public PhoneBrowser {
public:
    const std::vector<DiscoveredDevice>& discoveredPhones() const override { return phones; }
    void setOwnServiceName(const std::string& name) override { ownServiceName = name; }

    // A phone listed under `label` at host:8765.
    void add(const std::string& label, const std::string& host)
    {
        phones.push_back(DiscoveredDevice { label + "-service", host, 8765, "", label });
    }

    std::vector<DiscoveredDevice> phones;
    std::string ownServiceName;
};

} // namespace quillon::test
