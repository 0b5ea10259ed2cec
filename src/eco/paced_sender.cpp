/*
 * Slots for every host share one backlog, and a step that reposts itself takes one slot per
 * interval off its front. enqueue starts that chain only while m_running is false, and sendNext
 * ends it on finding the backlog empty, so two chains never run side by side.
 */
#include "eco/paced_sender.h"

#include "platform/mutex_lock.h"

namespace quillon {

PacedSender::PacedSender(std::unique_ptr<SerialQueue> queue, std::chrono::microseconds interval, size_t maxPerHost,
                         SendFn send)
    : m_interval(interval)
    , m_maxPerHost(maxPerHost)
    , m_send(std::move(send))
    , m_queue(std::move(queue))
{
}

PacedSender::~PacedSender() = default;

void PacedSender::enqueue(const EcoAddress& to, std::vector<std::optional<std::string>> texts)
{
    bool start = false;
    {
        MutexLock lock(m_lock);
        size_t& waiting = m_perHost[to.host];
        for (auto& text : texts) {
            // Slots without a text count too. With a limit of 3 and 2 waiting, a batch of 4 adds
            // its first slot and drops the other three.
            if (waiting >= m_maxPerHost)
                break;
            m_backlog.push_back({ to, std::move(text) });
            ++waiting;
        }
        if (waiting == 0)
            m_perHost.erase(to.host);
        start = !m_running && !m_backlog.empty();
        m_running = m_running || start;
    }
    if (start)
        m_queue->post([this] { sendNext(); });
}

size_t PacedSender::pending() const
{
    MutexLock lock(m_lock);
    return m_backlog.size();
}

void PacedSender::sendNext()
{
    std::optional<Slot> slot;
    {
        MutexLock lock(m_lock);
        if (m_backlog.empty()) {
            // Cleared under the lock that saw the backlog empty, so a concurrent enqueue is either
            // seen here or starts a new chain.
            m_running = false;
            return;
        }
        slot = std::move(m_backlog.front());
        m_backlog.pop_front();
        if (const auto it = m_perHost.find(slot->to.host); it != m_perHost.end() && --it->second == 0)
            m_perHost.erase(it);
    }
    if (slot->text)
        m_send(slot->to, *slot->text);
    // The pause follows every slot, the last one too, so a batch queued meanwhile keeps the pace.
    m_queue->postAfter(m_interval, [this] { sendNext(); });
}

} // namespace quillon
