#include "support/virtual_time.h"

#include <atomic>

namespace quillon::test {

struct VirtualTime::TimerState {
    std::atomic<bool> cancelled { false };
    int64_t intervalUs = 0;
};

class VirtualTime::Queue final : public SerialQueue {
public:
    Queue(VirtualTime& time, std::string label) : m_time(time), m_label(std::move(label)) {}
    ~Queue() override { m_time.dropOwner(this); }

    void post(Task task) override { m_time.schedule(this, m_time.uptimeUs(), std::move(task), nullptr); }
    void postAfter(std::chrono::microseconds delay, Task task) override
    {
        m_time.schedule(this, m_time.uptimeUs() + delay.count(), std::move(task), nullptr);
    }
    std::unique_ptr<RepeatingTimer> startTimer(std::chrono::microseconds first,
                                               std::chrono::microseconds interval,
                                               std::chrono::microseconds /*leeway*/,
                                               Task task) override
    {
        auto state = std::make_shared<TimerState>();
        state->intervalUs = std::max<int64_t>(interval.count(), 1);
        m_time.schedule(this, m_time.uptimeUs() + first.count(), std::move(task), state);
        return std::make_unique<Handle>(state);
    }
    // Everything on one thread: running inline keeps the order a serial queue guarantees for
    // the caller's own work.
    void sync(Task task) override { task(); }
    const std::string& label() const override { return m_label; }

private:
    class Handle final : public RepeatingTimer {
    public:
        explicit Handle(std::shared_ptr<TimerState> state) : m_state(std::move(state)) {}
        ~Handle() override { cancel(); }
        void cancel() override { m_state->cancelled = true; }

    private:
        std::shared_ptr<TimerState> m_state;
    };

    VirtualTime& m_time;
    const std::string m_label;
};

VirtualTime::VirtualTime()
    : m_uptimeUs(1'000'000'000) // far from 0, which several engines use as "never"
    , m_wallAtZero(1'800'000'000.0 - 1000.0)
    , m_main(std::make_unique<Queue>(*this, "main"))
    , m_utility(std::make_unique<Queue>(*this, "utility"))
{
}

VirtualTime::~VirtualTime()
{
    m_main.reset();
    m_utility.reset();
}

Executor& VirtualTime::main() { return *m_main; }
Executor& VirtualTime::utility() { return *m_utility; }

std::unique_ptr<SerialQueue> VirtualTime::makeSerialQueue(std::string label, QueuePriority)
{
    return std::make_unique<Queue>(*this, std::move(label));
}

int64_t VirtualTime::uptimeUs() const
{
    std::lock_guard lock(m_mutex);
    return m_uptimeUs;
}

WallTime VirtualTime::now() const
{
    std::lock_guard lock(m_mutex);
    return m_wallAtZero + static_cast<double>(m_uptimeUs) / 1e6;
}

void VirtualTime::setWall(WallTime wall)
{
    std::lock_guard lock(m_mutex);
    m_wallAtZero = wall - static_cast<double>(m_uptimeUs) / 1e6;
}

void VirtualTime::schedule(const void* owner, int64_t dueUs, Task task, std::shared_ptr<TimerState> timer)
{
    std::lock_guard lock(m_mutex);
    m_entries.emplace(std::make_pair(dueUs, m_sequence++), Entry { owner, std::move(task), std::move(timer) });
}

void VirtualTime::dropOwner(const void* owner)
{
    std::map<std::pair<int64_t, uint64_t>, Entry> dropped;
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.owner == owner)
            dropped.insert(m_entries.extract(it++));
        else
            ++it;
    }
    // `dropped` dies after the lock is released (declared first): its captures may post.
}

bool VirtualTime::runOneDueBy(int64_t limitUs)
{
    Entry entry;
    int64_t due = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.empty() || m_entries.begin()->first.first > limitUs)
            return false;
        auto first = m_entries.begin();
        due = first->first.first;
        entry = std::move(first->second);
        m_entries.erase(first);
        if (due > m_uptimeUs)
            m_uptimeUs = due;
    }
    if (!entry.timer) {
        entry.task();
        return true;
    }
    if (entry.timer->cancelled)
        return true;
    entry.task();
    if (!entry.timer->cancelled)
        schedule(entry.owner, due + entry.timer->intervalUs, std::move(entry.task), entry.timer);
    return true;
}

void VirtualTime::advance(std::chrono::microseconds duration)
{
    const int64_t target = uptimeUs() + duration.count();
    while (runOneDueBy(target)) {
    }
    std::lock_guard lock(m_mutex);
    m_uptimeUs = std::max(m_uptimeUs, target);
}

void VirtualTime::runReady()
{
    while (runOneDueBy(uptimeUs())) {
    }
}

size_t VirtualTime::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace quillon::test
