#pragma once

#include "platform/mutex.h"
#include "platform/serial_queue.h"
#include "platform/thread_priority.h"

#include <condition_variable>
#include <cstdint>
#include <map>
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
    ~ThreadSerialQueue() override; // drops work not yet started, waits for the running task

    void post(Task task) override;
    void postAfter(std::chrono::microseconds delay, Task task) override;
    std::unique_ptr<RepeatingTimer> startTimer(std::chrono::microseconds first,
                                               std::chrono::microseconds interval,
                                               std::chrono::microseconds leeway,
                                               Task task) override;
    void sync(Task task) override;
    const std::string& label() const override { return m_label; }

    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    struct TimerState;
    class Timer;
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Task task;
        std::shared_ptr<TimerState> timer; // set for timer fires
    };

    void enqueue(Clock::time_point due, Entry entry);
    void run();

    const std::string m_label;
    Mutex m_mutex;
    std::condition_variable m_wake;
    // Keyed by (deadline, sequence) so equal deadlines keep posting order.
    std::map<std::pair<Clock::time_point, uint64_t>, Entry> m_entries GUARDED_BY(m_mutex);
    uint64_t m_sequence GUARDED_BY(m_mutex) = 0;
    bool m_stopping GUARDED_BY(m_mutex) = false;
    std::thread m_thread;
};

} // namespace quillon
