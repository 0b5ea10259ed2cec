#pragma once

// Counts the heap allocations a thread makes while it asks: for proving that real-time paths
// allocate nothing. Counts only in a program that includes counting_new.h (once).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace quillon::test::countingNew {

inline thread_local bool counting = false;
inline thread_local int64_t allocations = 0;

inline void note() noexcept
{
    if (counting)
        ++allocations;
}

inline void* allocate(std::size_t size) noexcept
{
    note();
    return std::malloc(size == 0 ? 1 : size);
}

inline void* allocateOrThrow(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

} // namespace quillon::test::countingNew

namespace quillon::test {

// Heap allocations made by `work` on this thread.
template <typename Work>
int64_t allocationsIn(Work&& work)
{
    countingNew::allocations = 0;
    countingNew::counting = true;
    work();
    countingNew::counting = false;
    return countingNew::allocations;
}

} // namespace quillon::test
