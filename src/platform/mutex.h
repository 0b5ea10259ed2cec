#pragma once

#include "platform/thread_annotations.h"

#include <mutex>

namespace quillon {

// A std::mutex that Clang's thread-safety analysis knows: fields marked GUARDED_BY(it) are
// checked to be touched only while it is held. Take it with MutexLock.
class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;

    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }
    // Takes it only when free: for a thread that must never wait (a render), which then does
    // without whatever the mutex guards.
    bool tryLock() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }
    // For a std::condition_variable, through MutexLock::waitable().
    std::mutex& native() { return m_mutex; }

protected:
    struct PriorityInheriting {};
    explicit Mutex(PriorityInheriting);

private:
    std::mutex m_mutex;
};

// A Mutex whose holder runs at the priority of the most urgent thread waiting for it: for a lock
// that a real-time thread (an output's render) shares with ordinary ones. Without it, a holder
// that the scheduler preempts for some busy thread of middle priority keeps the render waiting
// as long as that thread runs. Not for condition variables.
class CAPABILITY("mutex") PriorityInheritingMutex : public Mutex {
public:
    PriorityInheritingMutex() : Mutex(PriorityInheriting {}) {}
};

} // namespace quillon
