#pragma once

#include <cstdint>

namespace quillon {

// Wall-clock time in seconds since 1970-01-01 UTC.
using WallTime = double;

// A fixed time long before any real one (0001-01-01). Rate gates and "heard" stamps start here
// so that their first test passes at once.
inline constexpr WallTime kDistantPast = -62135596800.0;

// Time source. Engines never read a global clock; the owner hands one in, so tests run in
// virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic uptime in microseconds (nanoseconds / 1000, truncated).
    virtual int64_t uptimeUs() const = 0;

    // Wall clock, for pacing in seconds and for times shown or stored.
    virtual WallTime now() const = 0;
};

} // namespace quillon
