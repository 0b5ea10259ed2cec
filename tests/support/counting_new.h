#pragma once

// Replaces the program's global operator new and delete with ones that allocation_count.h counts.
// These are definitions: include this header in exactly one source file of a program; other
// files of the program include allocation_count.h.

#include "allocation_count.h"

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
