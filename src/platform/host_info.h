#pragma once

#include <string>

namespace quillon {

// Facts about this computer that phones see.
class HostInfo {
public:
    virtual ~HostInfo() = default;

    // The computer's name as people know it; "Mac" when the system gives none (the phones
    // expect some name).
    virtual std::string computerName() const = 0;
};

} // namespace quillon
