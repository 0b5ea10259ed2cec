#pragma once

#include "platform/repeating_timer.h"
#include "platform/task.h"

#include <chrono>
#include <memory>

namespace quillon {

// Something that runs tasks: the main queue, the utility queue or a named serial queue.
// Every member may be called from any thread.
class Executor {
public:
    virtual ~Executor() = default;

    virtual void post(Task task) = 0;
    virtual void postAfter(std::chrono::microseconds delay, Task task) = 0;

    // First fire after `first`, then every `interval`; `leeway` is how late a fire may be.
    virtual std::unique_ptr<RepeatingTimer> startTimer(std::chrono::microseconds first,
                                                       std::chrono::microseconds interval,
                                                       std::chrono::microseconds leeway,
                                                       Task task) = 0;
};

} // namespace quillon
