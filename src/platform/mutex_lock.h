#pragma once

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

#include <mutex>

namespace quillon {

// Holds a Mutex for its scope, except between unlock() and lock().
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : m_lock(mutex.native()) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // Releases early, before work that must not run under the lock, and takes it again.
    void unlock() RELEASE() { m_lock.unlock(); }
    void lock() ACQUIRE() { m_lock.lock(); }

    // For std::condition_variable::wait, which gives the mutex up while it waits and holds it
    // again when it returns.
    std::unique_lock<std::mutex>& waitable() { return m_lock; }

private:
    std::unique_lock<std::mutex> m_lock;
};

} // namespace quillon
