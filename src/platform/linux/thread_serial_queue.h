#pragma once

#include "platform/serial_queue.h"
#include "platform/thread_priority.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace quillon {

// A serial queue backed by one thread. Delayed work and repeating timers are kept in a deadline
// map on the same thread, so timer fires never overlap other work of the queue. A user-interactive
// queue (the audio ones) asks `raise` for real-time scheduling as its thread starts.
class ThreadSerialQueue final : public SerialQueue {
public:
    // `raise`: not owned, may be null; it must outlive the queue's thread start.
    ThreadSerialQueue(std::string label, QueuePriority priority, ThreadPriority* raise = nullptr);
    // Drops work not yet started (after its lock is released: what a dropped task holds may post
    // here as it goes, and is refused) and waits for the running task. Destroyed by a task of its
    // own, it lets the thread finish that task and end on its own.
    ~ThreadSerialQueue() override;

    void post(Task task) override;
    void postAfter(std::chrono::microseconds delay, Task task) override;
    std::unique_ptr<RepeatingTimer> startTimer(std::chrono::microseconds first,
                                               std::chrono::microseconds interval,
                                               std::chrono::microseconds leeway,
                                               Task task) override;
    // From a task of this queue, runs `task` at once: waiting for the queue there would wait
    // for good.
    void sync(Task task) override;
    const std::string& label() const override { return m_label; }

    bool isCurrent() const { return std::this_thread::get_id() == m_threadId; }

private:
    struct TimerState;
    class Timer;
    // What the thread works on: shared with it, so that it outlives a queue destroyed by a task.
    struct Work;

    const std::string m_label;
    const std::shared_ptr<Work> m_work;
    std::thread m_thread;
    std::thread::id m_threadId;
};

} // namespace quillon
