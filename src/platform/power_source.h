#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// The computer's power sources (batteries), as the host information reports them to phones.
class PowerSource {
public:
    // One source; a field the system does not give is left empty.
    struct Description {
        std::optional<int64_t> currentCapacity;
        std::optional<int64_t> maxCapacity;
        std::optional<bool> isCharging;
        std::optional<std::string> powerSourceState; // "AC Power" or "Battery Power"

        bool operator==(const Description&) const = default;
    };

    virtual ~PowerSource() = default;

    // Every source in the system's order; none when the information is missing altogether.
    virtual std::optional<std::vector<Description>> sources() const = 0;
};

} // namespace quillon
