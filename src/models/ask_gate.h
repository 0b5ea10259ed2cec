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

// The rate gate of implicit play requests: audio from an address that is no peer raises a
// request at most once every 2 s. Called on the network queue; guards its table with its own
// lock. The table keeps only addresses whose window is still open (older entries are dropped
// now and then as new ones arrive), so a flood of senders cannot grow it without bound. Timed on
// uptime: a wall clock set back must not hold every phone's requests back with it.
class AskGate {
public:
    static constexpr std::chrono::microseconds kWindow { 2'000'000 };

    explicit AskGate(const Clock& clock); // not owned; must outlive the gate

    // True when `ip` has not raised a request in the last 2 s; then its window starts now.
    bool shouldAsk(const std::string& ip);

    // Addresses in the table (for tests of its bound).
    size_t size() const;

private:
    const Clock& m_clock;
    mutable Mutex m_lock;
    std::map<std::string, int64_t> m_last GUARDED_BY(m_lock); // uptime (µs) each address last raised a request
    DoublingSweep m_sweep GUARDED_BY(m_lock);
};

} // namespace quillon
