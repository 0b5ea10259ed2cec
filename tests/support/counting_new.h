#pragma once

// Replaces the program's global operator new and delete so that a thread can count the heap
// allocations it makes while it asks: for proving that real-time paths allocate nothing. The
// replacements are definitions: include this header in exactly one source file of a program.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace quillon::test::countingNew {

inline thread_local bool counting = false;
inline thread_local int64_t allocations = 0;

inline void* allocate(std::size_t size) noexcept
{
    if (counting)
        ++allocations;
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

// Every form that takes memory from malloc, so that no pair mixes this allocator with another.
void* operator new(std::size_t size) { return quillon::test::countingNew::allocateOrThrow(size); }
void* operator new[](std::size_t size) { return quillon::test::countingNew::allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return quillon::test::countingNew::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return quillon::test::countingNew::allocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
