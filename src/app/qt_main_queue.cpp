#include "app/qt_main_queue.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

namespace quillon {

namespace {

// Whole milliseconds, rounded up so that nothing fires early.
int roundedUpMs(std::chrono::microseconds delay)
{
    const long long us = std::max<long long>(delay.count(), 0);
    return static_cast<int>(std::min<long long>((us + 999) / 1000, INT_MAX));
}

} // namespace

class QtMainQueue::Core {
public:
    Core() : m_thread(QThread::currentThread()), m_context(new QObject) {}

    bool isCurrent() const { return QThread::currentThread() == m_thread; }

    // Queues the task on the GUI thread. Once closed the task stays with the caller, which drops
    // it after our lock is released: what it holds may post here as it goes.
    void post(Task& task)
    {
        std::lock_guard lock(m_mutex);
        if (m_context != nullptr)
            QMetaObject::invokeMethod(m_context, std::move(task), Qt::QueuedConnection);
    }

    // Runs the step now when called on the GUI thread, else queues it there.
    void onGuiThread(Task step)
    {
        if (isCurrent())
            step();
        else
            post(step);
    }

    // GUI thread only: the parent of timers; null once closed.
    QObject* context()
    {
        std::lock_guard lock(m_mutex);
        return m_context;
    }

    // GUI thread only.
    void close()
    {
        QObject* context = nullptr;
        {
            std::lock_guard lock(m_mutex);
            std::swap(context, m_context);
        }
        // Deleting the object drops its posted tasks and its timers with what they hold.
        delete context;
    }

private:
    QThread* const m_thread;
    std::mutex m_mutex;
    QObject* m_context; // guarded by m_mutex; written only on m_thread
};

class QtMainQueue::Timer final : public RepeatingTimer {
public:
    struct State {
        std::atomic<bool> cancelled { false };
        QPointer<QTimer> timer; // GUI thread only
    };

    Timer(std::shared_ptr<Core> core, std::shared_ptr<State> state)
        : m_core(std::move(core)), m_state(std::move(state))
    {
    }
    ~Timer() override { cancel(); }

    void cancel() override
    {
        if (m_state->cancelled.exchange(true))
            return;
        m_core->onGuiThread([state = m_state] {
            if (state->timer) {
                state->timer->stop();
                // Later: the timer may be in the middle of firing the task that cancels it.
                state->timer->deleteLater();
            }
        });
    }

private:
    std::shared_ptr<Core> m_core;
    std::shared_ptr<State> m_state;
};

QtMainQueue::QtMainQueue() : m_core(std::make_shared<Core>()) {}

QtMainQueue::~QtMainQueue()
{
    close();
}

void QtMainQueue::close()
{
    m_core->close();
}

void QtMainQueue::post(Task task)
{
    m_core->post(task);
}

void QtMainQueue::postAfter(std::chrono::microseconds delay, Task task)
{
    const int ms = roundedUpMs(delay);
    m_core->onGuiThread([core = m_core, ms, task = std::move(task)]() mutable {
        QObject* context = core->context();
        if (context == nullptr)
            return;
        // A timer of our own rather than QTimer::singleShot, whose timer outlives the context
        // (and keeps the task) until it fires.
        auto* timer = new QTimer(context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, task = std::move(task)] {
            timer->deleteLater();
            task();
        });
        timer->start(ms);
    });
}

std::unique_ptr<RepeatingTimer> QtMainQueue::startTimer(std::chrono::microseconds first,
                                                        std::chrono::microseconds interval,
                                                        std::chrono::microseconds /*leeway*/,
                                                        Task task)
{
    // Precise timers throughout: the main queue's timers are few, and a coarse one may be 5 %
    // late, more than the leeway of the 0.1 s ticks.
    auto state = std::make_shared<Timer::State>();
    const int firstMs = roundedUpMs(first);
    const int intervalMs = std::max(roundedUpMs(interval), 1);
    m_core->onGuiThread([core = m_core, state, firstMs, intervalMs, task = std::move(task)]() mutable {
        QObject* context = core->context();
        if (context == nullptr || state->cancelled)
            return;
        auto* timer = new QTimer(context);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(firstMs);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [state, timer, intervalMs, task = std::move(task), firstFire = true]() mutable {
                             if (state->cancelled)
                                 return;
                             if (firstFire) {
                                 firstFire = false;
                                 timer->setInterval(intervalMs);
                             }
                             task();
                         });
        state->timer = timer;
        timer->start();
    });
    return std::make_unique<Timer>(m_core, std::move(state));
}

} // namespace quillon
