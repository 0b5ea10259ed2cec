#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <span>

namespace quillon {

// A bounded queue between exactly one producer thread and one consumer thread that never waits:
// each side owns one counter and only reads the other's, so a push or a pop is a copy and one
// release store. Blocks go in and come out whole. Storage is made in the constructor; T must be
// trivially copyable for a push to allocate nothing.
template <typename T>
class SpscRing {
public:
    // Room for at least `capacity` items (rounded up to a power of two).
    explicit SpscRing(size_t capacity)
        : m_capacity(std::bit_ceil(std::max<size_t>(capacity, 1)))
        , m_items(std::make_unique<T[]>(m_capacity))
    {
    }

    size_t capacity() const { return m_capacity; }

    // Producer: appends all of `items`, or nothing when they do not fit.
    bool push(std::span<const T> items)
    {
        const size_t head = m_head.load(std::memory_order_relaxed);
        const size_t tail = m_tail.load(std::memory_order_acquire);
        if (m_capacity - (head - tail) < items.size())
            return false;
        forEachRun(head, items.size(), [&](size_t at, size_t offset, size_t length) {
            std::copy_n(items.data() + offset, length, &m_items[at]);
        });
        m_head.store(head + items.size(), std::memory_order_release);
        return true;
    }

    // Producer: `n` free items in one run of storage for the caller to fill in place, or an empty
    // span when they do not fit. A run that would straddle the storage's end starts at its
    // beginning instead, and `skip` says how many items were passed over to get there; commit
    // publishes them along with what was written. Nothing is visible to the consumer before.
    std::span<T> reserve(size_t n, size_t& skip)
    {
        const size_t head = m_head.load(std::memory_order_relaxed);
        const size_t tail = m_tail.load(std::memory_order_acquire);
        const size_t start = head & (m_capacity - 1);
        skip = m_capacity - start < n ? m_capacity - start : 0;
        if (n == 0 || m_capacity - (head - tail) < skip + n)
            return {};
        return { &m_items[skip > 0 ? 0 : start], n };
    }

    // Producer: publishes `n` items written through reserve (its skip included).
    void commit(size_t n) { m_head.store(m_head.load(std::memory_order_relaxed) + n, std::memory_order_release); }

    // Producer: items that a push would take now (more may free up meanwhile).
    size_t room() const
    {
        return m_capacity - (m_head.load(std::memory_order_relaxed) - m_tail.load(std::memory_order_acquire));
    }

    // Consumer: items ready to pop.
    size_t size() const
    {
        return m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_relaxed);
    }

    // Consumer: fills all of `out` from the oldest items, or takes nothing when fewer are ready.
    bool pop(std::span<T> out)
    {
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        const size_t head = m_head.load(std::memory_order_acquire);
        if (head - tail < out.size())
            return false;
        forEachRun(tail, out.size(), [&](size_t at, size_t offset, size_t length) {
            std::copy_n(&m_items[at], length, out.data() + offset);
        });
        m_tail.store(tail + out.size(), std::memory_order_release);
        return true;
    }

    // Consumer: the `n` items that follow the oldest `skip`, in place, when they sit in one run
    // of storage (as reserve put them); an empty span when fewer are ready or they do not.
    std::span<const T> peek(size_t skip, size_t n) const
    {
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        const size_t head = m_head.load(std::memory_order_acquire);
        const size_t start = (tail + skip) & (m_capacity - 1);
        if (n == 0 || head - tail < skip + n || m_capacity - start < n)
            return {};
        return { &m_items[start], n };
    }

    // Consumer: drops up to `n` of the oldest items, handing their storage back to the producer.
    void release(size_t n)
    {
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        const size_t ready = m_head.load(std::memory_order_acquire) - tail;
        m_tail.store(tail + std::min(n, ready), std::memory_order_release);
    }

private:
    // Calls fn(storageIndex, offset, length) for the one or two storage runs of n items from pos.
    template <typename Fn>
    void forEachRun(size_t pos, size_t n, Fn fn) const
    {
        const size_t start = pos & (m_capacity - 1);
        const size_t first = std::min(n, m_capacity - start);
        if (first > 0)
            fn(start, size_t { 0 }, first);
        if (first < n)
            fn(size_t { 0 }, first, n - first);
    }

    // Counters only grow (a size_t of items never wraps in practice, and the differences stay
    // right when it does); each sits on its own cache line so the two sides do not share one.
    static constexpr size_t kLine = 64;
    const size_t m_capacity;
    const std::unique_ptr<T[]> m_items;
    alignas(kLine) std::atomic<size_t> m_head { 0 }; // written by the producer
    alignas(kLine) std::atomic<size_t> m_tail { 0 }; // written by the consumer
};

} // namespace quillon
