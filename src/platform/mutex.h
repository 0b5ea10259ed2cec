#pragma once

#include "platform/thread_annotations.h"

#include <mutex>

namespace quillon {

// A std::mutex that Clang's thread-safety analysis knows: fields marked GUARDED_BY(it) are
// checked to be touched only while it is held. Take it with MutexLock.
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }
    // Takes it only when free: for a thread that must never wait (a render), which then does
    // without whatever the mutex guards.
    bool tryLock() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }
    // For a std::condition_variable, through MutexLock::waitable().
    std::mutex& native() { return m_mutex; }

private:
    std::mutex m_mutex;
};

} // namespace quillon
