/*
 * Simulates a clock and several task queues with one ordered map of pending work. Queues only add
 * entries to that map; advance() and runReady() take them out one at a time through runOneDueBy(),
 * which moves the clock to the entry's run time and then runs the task with the mutex released. A
 * repeating timer goes back into the map after each run, until its shared state says cancelled.
 * Holds delay entries by queue label, both those already waiting and those scheduled later.
 */
#include "support/virtual_time.h"

#include "platform/timer_deadline.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace quillon::test {

// Shared by the timer's handle and its pending entry, so cancelling works even while the task is
// running, and a destroyed handle leaves the entry valid state to check.
struct VirtualTime::TimerState {
    std::atomic<bool> cancelled { false };
    int64_t intervalUs = 0;
};

class VirtualTime::Queue final : public SerialQueue {
public:
    Queue(VirtualTime& time, std::string label) : m_time(time), m_label(std::move(label)) {}
    // Pending entries point back at their queue, and scheduling reads its label, so they have to
    // go with it.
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
        // An interval of at least 1 µs keeps the next deadline computable for a zero or negative
        // request.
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

// Uptime starts at 1000 s, so subtracting 1000 from the wall base makes now() start at exactly
// 1,800,000,000.
VirtualTime::VirtualTime()
    : m_uptimeUs(1'000'000'000) // far from 0, which several engines use as "never"
    , m_wallAtZero(1'800'000'000.0 - 1000.0)
    , m_main(std::make_unique<Queue>(*this, "main"))
    , m_utility(std::make_unique<Queue>(*this, "utility"))
{
}

VirtualTime::~VirtualTime()
{
    // Destroying a queue calls dropOwner(), which needs the mutex and the entry map still alive.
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
    // Only the offset changes, so uptime and pending deadlines stay as they are.
    m_wallAtZero = wall - static_cast<double>(m_uptimeUs) / 1e6;
}

void VirtualTime::schedule(const Queue* owner, int64_t dueUs, Task task, std::shared_ptr<TimerState> timer)
{
    std::lock_guard lock(m_mutex);
    scheduleLocked(Entry { owner, std::move(task), std::move(timer), dueUs });
}

void VirtualTime::scheduleLocked(Entry entry)
{
    int64_t runUs = entry.dueUs;
    if (const auto held = m_heldUntil.find(entry.owner->label()); held != m_heldUntil.end())
        runUs = std::max(runUs, held->second);
    // The key holds the time to run, while the entry keeps the deadline asked for. The sequence
    // number makes entries with equal times run in the order they were scheduled.
    m_entries.emplace(std::make_pair(runUs, m_sequence++), std::move(entry));
}

void VirtualTime::hold(const std::string& label, std::chrono::microseconds duration)
{
    std::lock_guard lock(m_mutex);
    const int64_t until = m_uptimeUs + duration.count();
    int64_t& heldUntil = m_heldUntil[label];
    // Overlapping holds do not add up: the later end wins, so a shorter second hold changes
    // nothing.
    heldUntil = std::max(heldUntil, until);
    // Work already waiting moves behind the hold, keeping its order.
    std::vector<Entry> moved;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.owner->label() == label && it->first.first < heldUntil)
            moved.push_back(std::move(m_entries.extract(it++).mapped()));
        else
            ++it;
    }
    for (Entry& entry : moved)
        scheduleLocked(std::move(entry));
}

void VirtualTime::dropOwner(const Queue* owner)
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
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.empty() || m_entries.begin()->first.first > limitUs)
            return false;
        auto first = m_entries.begin();
        // Work scheduled with a deadline already past must not turn the clock back.
        m_uptimeUs = std::max(m_uptimeUs, first->first.first);
        entry = std::move(first->second);
        m_entries.erase(first);
        std::erase_if(m_heldUntil, [this](const auto& hold) { return hold.second <= m_uptimeUs; });
    }
    if (!entry.timer) {
        entry.task();
        return true;
    }
    // A cancelled timer's entry is used up without running; true tells the caller to go on to the
    // next entry.
    if (entry.timer->cancelled)
        return true;
    entry.task();
    // The task may have cancelled its own timer. Otherwise the next deadline is worked out from
    // the one asked for, not from the held run time.
    if (!entry.timer->cancelled) {
        std::lock_guard lock(m_mutex);
        entry.dueUs = nextTimerDeadline(entry.dueUs, entry.timer->intervalUs, m_uptimeUs);
        scheduleLocked(std::move(entry));
    }
    return true;
}

void VirtualTime::advance(std::chrono::microseconds duration)
{
    // The target is fixed up front, so work that tasks add on the way also runs if it falls due by
    // then.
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
    // Cancelled timers still count until their deadline comes up.
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace quillon::test
