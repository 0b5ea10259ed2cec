#pragma once

#include "support/eventually.h"

#include <algorithm>
#include <chrono>

namespace quillon::test {

// Drives a poll-based main loop (libpulse's pa_mainloop, Avahi's simple poll) on the test's
// thread until `done()` holds, for at most `limit`. `iterate(maxWaitMs)` runs one pass that
// blocks at most that long and returns false when the loop has failed. Returns done().
template <typename Iterate, typename Done>
bool runLoopUntil(Iterate iterate, Done done,
    std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    // Short slices, so that an event that wakes nothing still gets `done` re-checked.
    return waitUntil(
        done,
        [&iterate](std::chrono::milliseconds left) {
            return iterate(static_cast<int>(std::min(left, std::chrono::milliseconds(50)).count()));
        },
        limit);
}

} // namespace quillon::test
