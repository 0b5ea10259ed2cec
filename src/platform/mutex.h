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
    // For a std::condition_variable, through MutexLock::waitable().
    std::mutex& native() { return m_mutex; }

private:
    std::mutex m_mutex;
};

} // namespace quillon
