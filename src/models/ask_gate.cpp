/*
 * Keeps the uptime of the last granted request per address and compares it with the current uptime
 * under one lock.
 */
#include "models/ask_gate.h"

#include "platform/mutex_lock.h"

namespace quillon {

AskGate::AskGate(const Clock& clock)
    : m_clock(clock)
{
}

bool AskGate::shouldAsk(const std::string& ip)
{
    const int64_t nowUs = m_clock.uptimeUs();
    MutexLock lock(m_lock);
    const auto it = m_last.find(ip);
    // A refusal leaves the stored time alone, so steady audio still gets through once 2,000,000 µs
    // have passed.
    if (it != m_last.end() && nowUs - it->second < kWindow.count())
        return false;
    m_last.insert_or_assign(it, ip, nowUs);
    // A closed window behaves exactly like no entry.
    m_sweep.afterInsert(m_last, [nowUs](const auto& entry) { return nowUs - entry.second >= kWindow.count(); });
    return true;
}

size_t AskGate::size() const
{
    MutexLock lock(m_lock);
    return m_last.size();
}

} // namespace quillon
