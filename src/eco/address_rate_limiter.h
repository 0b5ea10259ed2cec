#pragma once

#include "platform/clock.h"
#include "platform/doubling_sweep.h"
#include "platform/mutex.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace quillon {

// Admits at most `limit` datagrams per sender address in each window that starts with the
// address's first datagram after the previous window ended. Every datagram counts, admitted or
// not, so a sender that keeps flooding stays refused until its window runs out.
//
// Callable from any thread (the sync engine counts on the main thread and sweeps on its tick);
// one lock guards the table. Windows are timed on the monotonic clock, so a step of the wall
// clock neither blocks nor reopens them, and closed windows are swept out as new addresses
// arrive, so a flood of spoofed sources cannot grow the table without bound.
class AddressRateLimiter {
public:
    static constexpr int kDefaultLimit = 50;
    static constexpr std::chrono::microseconds kDefaultWindow = std::chrono::seconds(1);

    explicit AddressRateLimiter(const Clock& clock, int limit = kDefaultLimit,
                                std::chrono::microseconds window = kDefaultWindow);

    bool allow(const std::string& address);
    // Drops every window that has run out; for owners that sweep on a timer.
    void prune();

    // Addresses in the table (for tests of its bound).
    size_t size() const;

private:
    struct Window {
        int64_t startUs = 0;
        int count = 0;
    };

    bool ranOut(const Window& window, int64_t nowUs) const { return nowUs - window.startUs >= m_window.count(); }

    const Clock& m_clock; // not owned
    const int m_limit;
    const std::chrono::microseconds m_window;
    mutable Mutex m_lock;
    std::map<std::string, Window> m_windows GUARDED_BY(m_lock);
    DoublingSweep m_sweep GUARDED_BY(m_lock);
};

} // namespace quillon
