#pragma once

// Makes allocation_count.h count. These are definitions: include this header in exactly one
// source file of a program; other files of the program include allocation_count.h.
//
// Normally it replaces the program's global operator new and delete. ThreadSanitizer's runtime
// brings operator new of its own (Clang links it in whole, so a second one does not even link);
// there the sanitizer's allocation hook counts instead, which sees every operator new and every
// malloc.

#include "allocation_count.h"

#if defined(__SANITIZE_THREAD__)
#define QUILLON_COUNT_THROUGH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLON_COUNT_THROUGH_SANITIZER 1
#endif
#endif

#if defined(QUILLON_COUNT_THROUGH_SANITIZER)

// From the sanitizers' allocator interface, whose header GCC does not ship.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));

namespace {

const int countingHookInstalled = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void*, std::size_t) { quillon::test::countingNew::note(); },
    [](const volatile void*) {});

} // namespace

#else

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

#endif
