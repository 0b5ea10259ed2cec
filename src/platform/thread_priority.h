#pragma once

namespace quillon {

// Asks the desktop to schedule the calling thread ahead of ordinary work, for the threads whose
// lateness is heard: the sender's tick, the capture delivery, the sound server's callbacks, the
// network reader. Best effort: where the desktop refuses or offers nothing, the thread goes on
// at normal priority and nobody is told (diagnostics aside).
class ThreadPriority {
public:
    enum class Level {
        // A thread that does a short piece of work and then waits, every few milliseconds: real
        // time where granted, else a raised priority.
        realtime,
        // A thread that outside input can keep busy without a pause (a datagram flood): a raised
        // priority only, since a real-time thread that never waits would starve the desktop and
        // overrun the real-time CPU limit.
        raised,
    };

    virtual ~ThreadPriority() = default;

    // May block for a round trip to the desktop's scheduling service; call it once per thread,
    // as the thread starts its work.
    virtual void raiseCurrentThread(Level level) = 0;
};

} // namespace quillon
