#pragma once

#include "eco/discovered_device.h"

#include <string>
#include <vector>

namespace quillon {

// The phones found on the network, as the receiver model looks them up, and the one service
// the browser must leave off its list: the desktop's own advertisement.
class PhoneBrowser {
public:
    virtual ~PhoneBrowser() = default;

    virtual const std::vector<DiscoveredDevice>& discoveredPhones() const = 0;
    virtual void setOwnServiceName(const std::string& name) = 0;
};

} // namespace quillon
