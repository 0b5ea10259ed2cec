#pragma once

#include "platform/mutex.h"
#include "platform/thread_priority.h"

#include <cstdint>
#include <optional>
#include <string>

struct DBusConnection;

namespace quillon {

// Thread priority from RealtimeKit (org.freedesktop.RealtimeKit1 on the system bus), the service
// through which desktops hand real-time scheduling to unprivileged programs, as the sound servers
// themselves get it. Before the first request the process's RLIMIT_RTTIME is lowered to the
// service's RTTimeUSecMax, without which it refuses; the real-time priority asked for stays below
// the sound server's own. A refused real-time request falls back to a raised nice level.
//
// Without a system bus or the service it gives up for good at the first request; a refusal is
// per thread. Either way only the diagnostics say so. Thread-safe: requests are serialised.
class RealtimeKitThreadPriority final : public ThreadPriority {
public:
    static constexpr uint32_t kRealtimePriority = 4; // PulseAudio runs its own threads at 5
    static constexpr int32_t kRaisedNiceLevel = -11; // as PulseAudio's raised threads
    static constexpr int kCallTimeoutMs = 1000;

    RealtimeKitThreadPriority();
    ~RealtimeKitThreadPriority() override;
    RealtimeKitThreadPriority(const RealtimeKitThreadPriority&) = delete;
    RealtimeKitThreadPriority& operator=(const RealtimeKitThreadPriority&) = delete;

    void raiseCurrentThread(Level level) override;

private:
    struct Limits {
        int32_t maxRealtimePriority = 0;
        int32_t minNiceLevel = 0;
        int64_t rtTimeUsecMax = 0;
    };

    // The service's limits, read once; nullopt (and the service given up) when unreachable.
    std::optional<Limits> limitsLocked() REQUIRES(m_mutex);
    // Calls a method of the service; nullopt on success, else the error.
    std::optional<std::string> callLocked(const char* method, uint64_t thread, int valueType, const void* value)
        REQUIRES(m_mutex);

    Mutex m_mutex;
    DBusConnection* m_bus GUARDED_BY(m_mutex) = nullptr;
    bool m_unavailable GUARDED_BY(m_mutex) = false;
    std::optional<Limits> m_limits GUARDED_BY(m_mutex);
};

} // namespace quillon
