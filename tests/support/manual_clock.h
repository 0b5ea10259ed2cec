#pragma once

#include "platform/clock.h"

#include <cstdint>

namespace quillon::test {

// A clock that stands wherever the test puts it: uptime and wall time are set independently, and
// may go anywhere (VirtualTime only moves forward from its own start).
class ManualClock final : public Clock {
public:
    int64_t uptimeUs() const override { return us; }
    WallTime now() const override { return wall; }

    int64_t us = 1'000'000;
    WallTime wall = 1'800'000'000.0;
};

} // namespace quillon::test
