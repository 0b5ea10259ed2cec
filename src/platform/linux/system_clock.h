#pragma once

#include "platform/clock.h"

namespace quillon {

// CLOCK_MONOTONIC for uptime, CLOCK_REALTIME for the wall clock.
class SystemClock final : public Clock {
public:
    int64_t uptimeUs() const override;
    WallTime now() const override;
};

} // namespace quillon
