#pragma once

#include "platform/executor.h"

#include <string>

namespace quillon {

enum class QueuePriority { userInteractive, userInitiated, utility, unspecified };

// A named queue that runs one task at a time, in order.
class SerialQueue : public Executor {
public:
    // Runs the task on the queue after everything posted before it and waits for it. Called
    // from the queue itself, it runs the task at once: what was posted before still waits.
    virtual void sync(Task task) = 0;

    virtual const std::string& label() const = 0;
};

} // namespace quillon
