#include "platform/mutex.h"

#include <pthread.h>

namespace quillon {

Mutex::Mutex(PriorityInheriting)
{
    // A std::mutex is a pthread mutex with the default attributes, not yet used here: made
    // again with priority inheritance. Where the system lacks that, the mutex stays plain.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    if (pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0)
        pthread_mutex_init(m_mutex.native_handle(), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

} // namespace quillon
