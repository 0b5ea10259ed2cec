/*
 * Reads the kernel's clocks, uptime in whole microseconds and wall time in fractional seconds.
 */
#include "platform/linux/system_clock.h"

#include <ctime>

namespace quillon {

int64_t SystemClock::uptimeUs() const
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Integer division truncates: 1,999 ns adds 1 µs.
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

WallTime SystemClock::now() const
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace quillon
