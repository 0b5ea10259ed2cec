#include "platform/linux/thread_serial_queue.h"

#include "platform/mutex.h"
#include "platform/mutex_lock.h"
#include "platform/timer_deadline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <pthread.h>
#include <sys/resource.h>
#include <utility>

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

struct ThreadSerialQueue::Work {
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Task task;
        std::shared_ptr<TimerState> timer; // set for timer fires
    };
    // Keyed by (deadline, sequence) so equal deadlines keep posting order.
    using Entries = std::map<std::pair<Clock::time_point, uint64_t>, Entry>;

    Mutex mutex;
    std::condition_variable wake;
    Entries entries GUARDED_BY(mutex);
    uint64_t sequence GUARDED_BY(mutex) = 0;
    bool stopping GUARDED_BY(mutex) = false;

    void enqueue(Clock::time_point due, Entry entry) EXCLUDES(mutex)
    {
        {
            MutexLock lock(mutex);
            if (stopping)
                return; // `entry` goes after the lock
            entries.emplace(std::make_pair(due, sequence++), std::move(entry));
        }
        wake.notify_one();
    }

    // Ends the thread after its running task; the work not yet started is handed back.
    Entries stop() EXCLUDES(mutex)
    {
        Entries dropped;
        {
            MutexLock lock(mutex);
            stopping = true;
            dropped.swap(entries);
        }
        wake.notify_all();
        return dropped;
    }

    void run() EXCLUDES(mutex)
    {
        MutexLock lock(mutex);
        while (!stopping) {
            if (entries.empty()) {
                wake.wait(lock.waitable());
                continue;
            }
            auto first = entries.begin();
            const Clock::time_point due = first->first.first;
            if (Clock::now() < due) {
                wake.wait_until(lock.waitable(), due);
                continue;
            }
            Entry entry = std::move(first->second);
            entries.erase(first);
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
                if (!stopping) {
                    entries.emplace(std::make_pair(next, sequence++), std::move(entry));
                    continue;
                }
                lock.unlock();
            }
            entry = Entry {}; // release captures outside the lock: their destructors may post here
            lock.lock();
        }
    }
};

ThreadSerialQueue::ThreadSerialQueue(std::string label, QueuePriority priority, ThreadPriority* raise)
    : m_label(std::move(label))
    , m_work(std::make_shared<Work>())
{
    // Thread names are limited to 15 characters; keep the distinctive end of the label.
    std::string name = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
    m_thread = std::thread([work = m_work, name = std::move(name), priority, raise] {
        pthread_setname_np(pthread_self(), name.c_str());
        if (priority == QueuePriority::utility)
            setpriority(PRIO_PROCESS, 0, 5); // best effort; a failure only leaves the default
        if (priority == QueuePriority::userInteractive && raise != nullptr)
            raise->raiseCurrentThread(ThreadPriority::Level::realtime);
        work->run();
    });
    m_threadId = m_thread.get_id();
}

ThreadSerialQueue::~ThreadSerialQueue()
{
    Work::Entries dropped = m_work->stop();
    if (isCurrent())
        m_thread.detach(); // it ends after this task, holding what it works on
    else
        m_thread.join();
    dropped.clear(); // what the tasks hold goes now, outside the lock, and may post here: refused
}

void ThreadSerialQueue::post(Task task)
{
    m_work->enqueue(Work::Clock::now(), Work::Entry { std::move(task), nullptr });
}

void ThreadSerialQueue::postAfter(std::chrono::microseconds delay, Task task)
{
    m_work->enqueue(Work::Clock::now() + delay, Work::Entry { std::move(task), nullptr });
}

std::unique_ptr<RepeatingTimer> ThreadSerialQueue::startTimer(std::chrono::microseconds first,
                                                              std::chrono::microseconds interval,
                                                              std::chrono::microseconds /*leeway*/,
                                                              Task task)
{
    auto state = std::make_shared<TimerState>();
    state->interval = interval;
    state->task = std::move(task);
    m_work->enqueue(Work::Clock::now() + first, Work::Entry { nullptr, state });
    return std::make_unique<Timer>(std::move(state));
}

void ThreadSerialQueue::sync(Task task)
{
    if (isCurrent()) {
        task();
        return;
    }
    // A queue that is stopping refuses the post and drops the job: its future is then ready too
    // (a broken promise), so the caller does not wait for work that will never run.
    auto job = std::make_shared<std::packaged_task<void()>>(std::move(task));
    std::future<void> done = job->get_future();
    post([job = std::move(job)] { (*job)(); });
    done.wait();
}

} // namespace quillon
