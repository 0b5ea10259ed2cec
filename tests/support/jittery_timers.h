#pragma once

#include "platform/dispatch.h"
#include "support/virtual_time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillon::test {

// Virtual time whose named queues run each fire of a repeating timer a little off its schedule,
// as the timers of a busy machine do: fire k runs at first + k x interval + offsets[k mod n]
// (late when positive, early when negative), never coalesced. Posts and the main and utility
// queues are those of the virtual time, untouched. Counts the fires of all its timers.
class JitteryTimers final : public Dispatch {
public:
    JitteryTimers(VirtualTime& time, std::vector<std::chrono::microseconds> offsets)
        : m_time(time)
        , m_offsets(std::make_shared<const std::vector<std::chrono::microseconds>>(std::move(offsets)))
    {
    }

    Executor& main() override { return m_time.main(); }
    Executor& utility() override { return m_time.utility(); }
    std::unique_ptr<SerialQueue> makeSerialQueue(std::string label, QueuePriority priority) override
    {
        return std::make_unique<Queue>(m_time, m_time.makeSerialQueue(std::move(label), priority), m_offsets, m_fired);
    }
    // How many times a timer of its queues fired so far.
    size_t fired() const { return *m_fired; }

private:
    using Offsets = std::shared_ptr<const std::vector<std::chrono::microseconds>>;
    using Counter = std::shared_ptr<std::atomic<size_t>>;

    struct Fires {
        std::atomic<bool> cancelled { false };
        int64_t firstUs = 0;
        int64_t intervalUs = 0;
        size_t count = 0;
        Task task;
    };

    class Handle final : public RepeatingTimer {
    public:
        explicit Handle(std::shared_ptr<Fires> fires) : m_fires(std::move(fires)) {}
        ~Handle() override { cancel(); }
        void cancel() override { m_fires->cancelled = true; }

    private:
        std::shared_ptr<Fires> m_fires;
    };

    class Queue final : public SerialQueue {
    public:
        Queue(VirtualTime& time, std::unique_ptr<SerialQueue> inner, Offsets offsets, Counter fired)
            : m_time(time)
            , m_inner(std::move(inner))
            , m_offsets(std::move(offsets))
            , m_fired(std::move(fired))
        {
        }

        void post(Task task) override { m_inner->post(std::move(task)); }
        void postAfter(std::chrono::microseconds delay, Task task) override
        {
            m_inner->postAfter(delay, std::move(task));
        }
        std::unique_ptr<RepeatingTimer> startTimer(std::chrono::microseconds first, std::chrono::microseconds interval,
                                                   std::chrono::microseconds, Task task) override
        {
            auto fires = std::make_shared<Fires>();
            fires->firstUs = m_time.uptimeUs() + first.count();
            fires->intervalUs = interval.count();
            fires->task = std::move(task);
            scheduleNext(fires);
            return std::make_unique<Handle>(fires);
        }
        // The inner queue's entries die with it, so no fire outlives this queue.
        void sync(Task task) override { m_inner->sync(std::move(task)); }
        const std::string& label() const override { return m_inner->label(); }

    private:
        void scheduleNext(const std::shared_ptr<Fires>& fires)
        {
            const std::vector<std::chrono::microseconds>& offsets = *m_offsets;
            const int64_t offsetUs = offsets.empty() ? 0 : offsets[fires->count % offsets.size()].count();
            const int64_t dueUs = fires->firstUs + static_cast<int64_t>(fires->count) * fires->intervalUs + offsetUs;
            m_inner->postAfter(std::chrono::microseconds(std::max<int64_t>(dueUs - m_time.uptimeUs(), 0)),
                               [this, fires] {
                                   if (fires->cancelled)
                                       return;
                                   fires->task();
                                   ++fires->count;
                                   ++*m_fired;
                                   if (!fires->cancelled)
                                       scheduleNext(fires);
                               });
        }

        VirtualTime& m_time;
        std::unique_ptr<SerialQueue> m_inner;
        Offsets m_offsets;
        Counter m_fired;
    };

    VirtualTime& m_time;
    Offsets m_offsets;
    Counter m_fired = std::make_shared<std::atomic<size_t>>(0);
};

} // namespace quillon::test
