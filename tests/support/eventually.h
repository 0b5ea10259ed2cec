#pragma once

#include "platform/serial_queue.h"

#include <chrono>
#include <functional>
#include <thread>

namespace quillon::test {

// Polls `condition` on `queue` (where the state it reads lives) until it holds, for at most
// `limit`. For tests against real daemons, whose answers come when they come. Returns whether
// it held.
inline bool eventually(SerialQueue& queue, const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool done = false;
        queue.sync([&] { done = condition(); });
        if (done || std::chrono::steady_clock::now() > deadline)
            return done;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace quillon::test
