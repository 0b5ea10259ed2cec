#pragma once

#include "platform/clock.h"
#include "platform/dispatch.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quillon::test {

// Virtual time for tests: one clock and one scheduler behind every queue. Nothing runs until
// the test calls advance() or runReady(); then due work runs on the test's thread in deadline
// order, each task seeing the clock at its own deadline. Wall time moves with uptime.
class VirtualTime final : public Dispatch, public Clock {
public:
    VirtualTime();
    ~VirtualTime() override;

    Executor& main() override;
    Executor& utility() override;
    std::unique_ptr<SerialQueue> makeSerialQueue(std::string label, QueuePriority priority) override;

    int64_t uptimeUs() const override;
    WallTime now() const override;
    void setWall(WallTime wall);

    // Every queue labelled `label` gets no time for `duration` from now, as a thread the system
    // does not schedule: its work that falls due meanwhile runs when the hold ends, in order,
    // and a repeating timer fires once there for all the deadlines it missed, as a real one does.
    void hold(const std::string& label, std::chrono::microseconds duration);

    // Moves time forward, running everything that falls due on the way.
    void advance(std::chrono::microseconds duration);
    // Runs everything due now, including work that this work posts for now.
    void runReady();
    size_t pendingCount() const;

private:
    class Queue;
    struct TimerState;
    struct Entry {
        const Queue* owner;
        Task task;
        std::shared_ptr<TimerState> timer;
        int64_t dueUs = 0; // the deadline asked for; a hold may run it later
    };

    void schedule(const Queue* owner, int64_t dueUs, Task task, std::shared_ptr<TimerState> timer);
    void scheduleLocked(Entry entry);
    void dropOwner(const Queue* owner);
    bool runOneDueBy(int64_t limitUs);

    mutable std::mutex m_mutex;
    int64_t m_uptimeUs;
    WallTime m_wallAtZero;
    uint64_t m_sequence = 0;
    std::map<std::pair<int64_t, uint64_t>, Entry> m_entries;
    std::map<std::string, int64_t> m_heldUntil; // by queue label
    std::unique_ptr<Queue> m_main;
    std::unique_ptr<Queue> m_utility;
};

} // namespace quillon::test
