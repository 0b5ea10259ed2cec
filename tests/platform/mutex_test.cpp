#include "platform/mutex.h"
#include "platform/mutex_lock.h"

#include <gtest/gtest.h>

#include <linux/futex.h>
#include <unistd.h>

namespace quillon {
namespace {

// The lock word of the mutex as the kernel sees it.
int lockWord(Mutex& mutex)
{
    return mutex.native().native_handle()->__data.__lock;
}

// Priority inheritance is the kernel's: a priority-inheriting futex holds its owner's thread id,
// which is how the kernel finds whom to lend a waiter's priority. A plain mutex holds a count.
TEST(PriorityInheritingMutex, HoldsItsOwnersThreadIdForTheKernel)
{
    PriorityInheritingMutex inheriting;
    Mutex plain;
    {
        MutexLock lock(inheriting);
        EXPECT_EQ(lockWord(inheriting) & FUTEX_TID_MASK, gettid());
    }
    EXPECT_EQ(lockWord(inheriting), 0);
    {
        MutexLock lock(plain);
        EXPECT_EQ(lockWord(plain), 1);
    }
}

} // namespace
} // namespace quillon
