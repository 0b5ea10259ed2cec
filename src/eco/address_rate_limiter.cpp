#include "eco/address_rate_limiter.h"

#include "platform/mutex_lock.h"

namespace quillon {

AddressRateLimiter::AddressRateLimiter(const Clock& clock, int limit, std::chrono::microseconds window)
    : m_clock(clock)
    , m_limit(limit)
    , m_window(window)
{
}

bool AddressRateLimiter::allow(const std::string& address)
{
    const int64_t nowUs = m_clock.uptimeUs();
    MutexLock lock(m_lock);
    auto [it, inserted] = m_windows.try_emplace(address, Window { nowUs, 0 });
    Window& window = it->second;
    if (ranOut(window, nowUs))
        window = { nowUs, 0 };
    // Saturates: a flood long enough to wrap the count must not reopen the window.
    if (window.count <= m_limit)
        ++window.count;
    const bool admitted = window.count <= m_limit;
    if (inserted) {
        // A window that has run out behaves exactly like no entry.
        m_sweep.afterInsert(m_windows, [&](const auto& entry) { return ranOut(entry.second, nowUs); });
    }
    return admitted;
}

void AddressRateLimiter::prune()
{
    const int64_t nowUs = m_clock.uptimeUs();
    MutexLock lock(m_lock);
    std::erase_if(m_windows, [&](const auto& entry) { return ranOut(entry.second, nowUs); });
}

size_t AddressRateLimiter::size() const
{
    MutexLock lock(m_lock);
    return m_windows.size();
}

} // namespace quillon
