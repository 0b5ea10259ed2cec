#include "platform/linux/thread_serial_queue.h"

#include "platform/mutex_lock.h"
#include "platform/timer_deadline.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <pthread.h>
#include <sys/resource.h>

namespace quillon {

struct ThreadSerialQueue::TimerState {
    std::atomic<bool> cancelled { false };
    std::chrono::microseconds interval;
    Task task;
};

class ThreadSerialQueue::Timer final : public RepeatingTimer {
public:
    explicit Timer(std::shared_ptr<TimerState> state) : m_state(std::move(state)) {}
    ~Timer() override { cancel(); }
    void cancel() override { m_state->cancelled = true; }

private:
    std::shared_ptr<TimerState> m_state;
};

ThreadSerialQueue::ThreadSerialQueue(std::string label, QueuePriority priority, ThreadPriority* raise)
    : m_label(std::move(label))
{
    m_thread = std::thread([this, priority, raise] {
        // Thread names are limited to 15 characters; keep the distinctive end of the label.
        const std::string name = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
        pthread_setname_np(pthread_self(), name.c_str());
        if (priority == QueuePriority::utility)
            setpriority(PRIO_PROCESS, 0, 5); // best effort; a failure only leaves the default
        if (priority == QueuePriority::userInteractive && raise != nullptr)
            raise->raiseCurrentThread(ThreadPriority::Level::realtime);
        run();
    });
}

ThreadSerialQueue::~ThreadSerialQueue()
{
    {
        MutexLock lock(m_mutex);
        m_stopping = true;
        m_entries.clear();
    }
    m_wake.notify_all();
    if (isCurrent())
        m_thread.detach();
    else
        m_thread.join();
}

void ThreadSerialQueue::post(Task task)
{
    enqueue(Clock::now(), Entry { std::move(task), nullptr });
}

void ThreadSerialQueue::postAfter(std::chrono::microseconds delay, Task task)
{
    enqueue(Clock::now() + delay, Entry { std::move(task), nullptr });
}

std::unique_ptr<RepeatingTimer> ThreadSerialQueue::startTimer(std::chrono::microseconds first,
                                                              std::chrono::microseconds interval,
                                                              std::chrono::microseconds /*leeway*/,
                                                              Task task)
{
    auto state = std::make_shared<TimerState>();
    state->interval = interval;
    state->task = std::move(task);
    enqueue(Clock::now() + first, Entry { nullptr, state });
    return std::make_unique<Timer>(std::move(state));
}

void ThreadSerialQueue::sync(Task task)
{
    std::promise<void> done;
    post([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void ThreadSerialQueue::enqueue(Clock::time_point due, Entry entry)
{
    {
        MutexLock lock(m_mutex);
        if (m_stopping)
            return;
        m_entries.emplace(std::make_pair(due, m_sequence++), std::move(entry));
    }
    m_wake.notify_one();
}

void ThreadSerialQueue::run()
{
    MutexLock lock(m_mutex);
    while (!m_stopping) {
        if (m_entries.empty()) {
            m_wake.wait(lock.waitable());
            continue;
        }
        auto first = m_entries.begin();
        const Clock::time_point due = first->first.first;
        if (Clock::now() < due) {
            m_wake.wait_until(lock.waitable(), due);
            continue;
        }
        Entry entry = std::move(first->second);
        m_entries.erase(first);
        lock.unlock();
        Clock::time_point next {};
        if (!entry.timer) {
            entry.task();
        } else if (!entry.timer->cancelled) {
            entry.timer->task();
            const auto interval = std::max(entry.timer->interval, std::chrono::microseconds(1));
            next = nextTimerDeadline(due, interval, Clock::now());
        }
        if (entry.timer && !entry.timer->cancelled) {
            lock.lock();
            if (!m_stopping) {
                m_entries.emplace(std::make_pair(next, m_sequence++), std::move(entry));
                continue;
            }
            lock.unlock();
        }
        entry = Entry {}; // release captures outside the lock: their destructors may post here
        lock.lock();
    }
}

} // namespace quillon
