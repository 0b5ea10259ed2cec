#pragma once

#include "platform/mutex.h"
#include "platform/mutex_lock.h"
#include "platform/thread_annotations.h"

#include <memory>

namespace quillon {

// An object that one thread publishes for others to read: a reader sees either none or the
// whole finished object, and keeps it alive for as long as it holds what get() gave it.
template <typename T>
class PublishedPtr {
public:
    void publish(std::shared_ptr<T> value)
    {
        // The old object, if this was its last owner, goes with `value`, outside the lock.
        MutexLock lock(m_mutex);
        m_value.swap(value);
    }

    std::shared_ptr<T> get() const
    {
        MutexLock lock(m_mutex);
        return m_value;
    }

private:
    mutable Mutex m_mutex;
    std::shared_ptr<T> m_value GUARDED_BY(m_mutex);
};

} // namespace quillon
