/*
 * Runs none of the work that is posted, delayed or put on a timer: those tasks are destroyed
 * unrun, and only sync() executes its task, inline on the caller's thread.
 */
#pragma once

#include "platform/dispatch.h"
#include "platform/serial_queue.h"

#include <chrono>
#include <memory>
#include <string>

namespace quillon::bench {

// Queues that never run anything: benchmarks call the sender's tick() themselves, on
// their own thread.
class InertQueue final : public SerialQueue {
public:
    void post(Task) override {}
    void postAfter(std::chrono::microseconds, Task) override {}
    std::unique_ptr<RepeatingTimer> startTimer(std::chrono::microseconds, std::chrono::microseconds,
                                               std::chrono::microseconds, Task) override
    {
        struct Inert final : RepeatingTimer {
            void cancel() override {}
        };
        // A real object rather than null, so the caller can hold it and call cancel() as usual.
        return std::make_unique<Inert>();
    }
    void sync(Task task) override { task(); }
    const std::string& label() const override { return m_label; }

private:
    const std::string m_label = "inert";
};

class InertDispatch final : public Dispatch {
public:
    Executor& main() override { return m_queue; }
    Executor& utility() override { return m_queue; }
    std::unique_ptr<SerialQueue> makeSerialQueue(std::string, QueuePriority) override
    {
        // The requested label and priority are ignored; label() reads "inert" on each queue.
        return std::make_unique<InertQueue>();
    }

private:
    InertQueue m_queue;
};

} // namespace quillon::bench
