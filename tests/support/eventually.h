#pragma once

#include "platform/serial_queue.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace quillon::test {

// Checks `done` until it holds, for at most `limit`. Between checks `pause(left)` waits at most
// `left`; when it returns false, waiting on is pointless and `done` decides at once. Returns
// whether it held. For tests against real daemons and threads, whose answers come when they come.
template <typename Done, typename Pause>
bool waitUntil(Done&& done, Pause&& pause, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            return false;
        if (!pause(left))
            return done();
    }
    return true;
}

// Polls `done` every 10 ms for at most `limit`.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return waitUntil(
        done,
        [](std::chrono::milliseconds left) {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
            return true;
        },
        limit);
}

// Polls `condition` on `queue`, where the state it reads lives.
inline bool eventually(SerialQueue& queue, const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    return eventually(
        [&] {
            bool done = false;
            queue.sync([&] { done = condition(); });
            return done;
        },
        limit);
}

} // namespace quillon::test
