#pragma once

#include <cstdint>
#include <string>

namespace quillon {

// One phone's link quality as read from the receive mixer's health report; copied freely.
struct EcoPeerHealth {
    std::string ip; // the peer's IPv4 address
    int64_t rttMs = 0; // best round trip, whole milliseconds
    int64_t lossPermille = 0;
    double jitterMs = 0.0;
    int64_t bufMs = 0; // jitter-buffer fill
    int64_t clockOffsetUs = 0;
    bool clockStable = false;
    int64_t skewPpm = 0;

    bool operator==(const EcoPeerHealth&) const = default;
};

} // namespace quillon
