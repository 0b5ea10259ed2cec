#pragma once

#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/mutex.h"
#include "platform/task.h"
#include "platform/thread_annotations.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

// Hands tasks from a busy thread (the network queue) to an executor (the main queue) without
// letting the sender outrun it: at most `capacity` tasks wait, and a task that does not fit is
// dropped and counted. Only one drain is posted to the executor at a time and each runs at most
// `batch` tasks before posting the next, so the executor's own work (timers, signals, views)
// never waits behind a backlog. With QUILLON_DEBUG set, drops are reported at most once a
// second and when the backlog clears.
//
// Made with std::make_shared: a posted drain holds the hand-over weakly and does nothing once
// it is gone, taking the tasks still waiting with it.
class BoundedHandOff : public std::enable_shared_from_this<BoundedHandOff> {
public:
    // `target` and `clock` are not owned and must outlive every drain posted to `target`.
    // `label` names the hand-over in diagnostics.
    BoundedHandOff(Executor& target, const Clock& clock, size_t capacity, size_t batch, std::string label);
    BoundedHandOff(const BoundedHandOff&) = delete;
    BoundedHandOff& operator=(const BoundedHandOff&) = delete;

    // Any thread. Queues `task` for the executor, in order; false when it was dropped.
    bool post(Task task);

    // Tasks dropped so far, and tasks waiting for the executor now.
    uint64_t dropped() const;
    size_t waiting() const;

private:
    void postDrain();
    void drain(); // on the executor
    void reportDrops(uint64_t dropped, bool backlogCleared);

    Executor& m_target; // not owned
    const Clock& m_clock; // not owned
    const size_t m_capacity;
    const size_t m_batch;
    const std::string m_label;

    mutable Mutex m_mutex;
    std::deque<Task> m_waiting GUARDED_BY(m_mutex);
    bool m_drainPosted GUARDED_BY(m_mutex) = false;
    uint64_t m_dropped GUARDED_BY(m_mutex) = 0;

    // The executor's alone.
    std::vector<Task> m_running;
    uint64_t m_reported = 0;
    int64_t m_reportedAtUs = 0;
};

} // namespace quillon
