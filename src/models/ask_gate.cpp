#include "models/ask_gate.h"

#include "platform/mutex_lock.h"

namespace quillon {

AskGate::AskGate(const Clock& clock)
    : m_clock(clock)
{
}

bool AskGate::shouldAsk(const std::string& ip)
{
    const WallTime now = m_clock.now();
    MutexLock lock(m_lock);
    const auto it = m_last.find(ip);
    if (it != m_last.end() && now - it->second < kWindowSeconds)
        return false;
    m_last.insert_or_assign(it, ip, now);
    // A closed window behaves exactly like no entry.
    m_sweep.afterInsert(m_last, [now](const auto& entry) { return now - entry.second >= kWindowSeconds; });
    return true;
}

size_t AskGate::size() const
{
    MutexLock lock(m_lock);
    return m_last.size();
}

} // namespace quillon
