#pragma once

#include "platform/linux/realtime_kit_thread_priority.h"
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>

namespace quillon::bench {

// What RealtimeKit grants, taken directly (SCHED_RR at RealtimeKitThreadPriority's priority),
// which needs root or an RLIMIT_RTPRIO: shows what the grant buys on a desktop that has the
// service. `granted` says whether the system let a thread have it.
class DirectRealtime final : public ThreadPriority {
public:
    void raiseCurrentThread(Level) override
    {
        sched_param param {};
        param.sched_priority = int(RealtimeKitThreadPriority::kRealtimePriority);
        granted = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
    }
    std::atomic<bool> granted { false };
};

} // namespace quillon::bench
