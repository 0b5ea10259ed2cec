/*
 * Queues tasks under a lock and runs them on the executor in batches. post() appends to m_waiting
 * and posts a drain unless one is pending; drain() moves a batch to m_running, runs it, then posts
 * another drain if tasks remain. m_drainPosted, changed only under the lock, ties the two
 * together.
 */
#include "platform/bounded_hand_off.h"

#include "platform/diagnostics.h"
#include "platform/mutex_lock.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr int64_t kReportIntervalUs = 1'000'000;

} // namespace

// A batch of 0 is raised to 1: it would run nothing, yet post drain after drain while tasks
// waited.
BoundedHandOff::BoundedHandOff(Executor& target, const Clock& clock, size_t capacity, size_t batch, std::string label)
    : m_target(target)
    , m_clock(clock)
    , m_capacity(capacity)
    , m_batch(std::max<size_t>(batch, 1))
    , m_label(std::move(label))
{
    m_running.reserve(m_batch);
}

bool BoundedHandOff::post(Task task)
{
    {
        MutexLock lock(m_mutex);
        if (m_waiting.size() >= m_capacity) {
            ++m_dropped;
            return false;
        }
        m_waiting.push_back(std::move(task));
        if (m_drainPosted)
            return true;
        m_drainPosted = true;
    }
    postDrain();
    return true;
}

uint64_t BoundedHandOff::dropped() const
{
    MutexLock lock(m_mutex);
    return m_dropped;
}

size_t BoundedHandOff::waiting() const
{
    MutexLock lock(m_mutex);
    return m_waiting.size();
}

void BoundedHandOff::drain()
{
    {
        MutexLock lock(m_mutex);
        const size_t count = std::min(m_batch, m_waiting.size());
        std::move(m_waiting.begin(), m_waiting.begin() + static_cast<std::ptrdiff_t>(count), std::back_inserter(m_running));
        m_waiting.erase(m_waiting.begin(), m_waiting.begin() + static_cast<std::ptrdiff_t>(count));
    }
    // The tasks run without the lock, so the sender is never held up by them.
    for (Task& task : m_running)
        task();
    m_running.clear();

    bool more = false;
    uint64_t dropped = 0;
    {
        MutexLock lock(m_mutex);
        more = !m_waiting.empty();
        // Set under the same lock as the emptiness check, so no task is stranded: a later post()
        // either finds the flag set and leaves its task to the next drain, or finds it clear and
        // posts one.
        m_drainPosted = more;
        dropped = m_dropped;
    }
    if (dropped != m_reported && diagnosticsEnabled())
        reportDrops(dropped, !more);
    // A fresh post rather than a loop: whatever the executor queued meanwhile runs first.
    if (more)
        postDrain();
}

void BoundedHandOff::postDrain()
{
    m_target.post([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->drain();
    });
}

void BoundedHandOff::reportDrops(uint64_t dropped, bool backlogCleared)
{
    const int64_t now = m_clock.uptimeUs();
    if (!backlogCleared && now - m_reportedAtUs < kReportIntervalUs)
        return;
    // Includes the drops that earlier calls held back: with 5 reported and 8 dropped in all, it
    // says 3.
    diag("%s: %llu dropped while full (%llu in all)", m_label.c_str(),
         static_cast<unsigned long long>(dropped - m_reported), static_cast<unsigned long long>(dropped));
    m_reported = dropped;
    m_reportedAtUs = now;
}

} // namespace quillon
