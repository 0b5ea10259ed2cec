#pragma once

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
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Short slices, so that an event that wakes nothing still gets `done` re-checked.
        if (!iterate(static_cast<int>(std::min<long long>(left.count(), 50))))
            return done();
    }
    return true;
}

} // namespace quillon::test
