#include "models/ask_gate.h"

#include <algorithm>

namespace quillon {

AskGate::AskGate(const Clock& clock)
    : m_clock(clock)
{
}

bool AskGate::shouldAsk(const std::string& ip)
{
    const WallTime now = m_clock.now();
    std::lock_guard lock(m_lock);
    const auto it = m_last.find(ip);
    if (it != m_last.end() && now - it->second < kWindowSeconds)
        return false;
    m_last.insert_or_assign(it, ip, now);
    if (m_last.size() >= m_pruneAt)
        pruneLocked(now);
    return true;
}

size_t AskGate::size() const
{
    std::lock_guard lock(m_lock);
    return m_last.size();
}

void AskGate::pruneLocked(WallTime now)
{
    // A closed window behaves exactly like no entry. Sweeping only when the table has doubled
    // keeps the work per call constant on average.
    std::erase_if(m_last, [now](const auto& entry) { return now - entry.second >= kWindowSeconds; });
    m_pruneAt = std::max(kMinPruneSize, 2 * m_last.size());
}

} // namespace quillon
