#pragma once

#include "support/virtual_time.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>

namespace quillon::test {

// For peers in virtual time that talk over real sockets: moves every one of `times` on in 10 ms
// steps, giving the sockets a moment of real time each step (and `step` a call), until `done`
// holds or `limit` of virtual time has passed. Returns done().
inline bool stepUntil(std::initializer_list<VirtualTime*> times, const std::function<bool()>& done,
                      std::chrono::milliseconds limit, const std::function<void()>& step = {})
{
    using namespace std::chrono_literals;
    for (auto passed = 0ms; passed < limit; passed += 10ms) {
        if (done())
            return true;
        if (step)
            step();
        for (VirtualTime* time : times)
            time->advance(10ms);
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

} // namespace quillon::test
