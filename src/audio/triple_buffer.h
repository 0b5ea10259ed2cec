#pragma once

#include <array>
#include <atomic>

namespace quillon {

// Hands the latest value of one writer to one reader without either ever waiting: three slots,
// the writer fills its own, the reader keeps its own, and they swap through the middle one.
// T is copied into preallocated slots, so a T without heap members never allocates.
template <typename T>
class TripleBuffer {
public:
    explicit TripleBuffer(const T& initial) : m_slots{initial, initial, initial} {}

    // Writer side: one thread at a time.
    void publish(const T& value) {
        m_slots[m_back] = value;
        m_back = m_middle.exchange(m_back | kFresh, std::memory_order_acq_rel) & kIndexMask;
    }

    // Reader side: one thread. The value published since the last call, or null.
    const T* takeLatest() {
        if ((m_middle.load(std::memory_order_relaxed) & kFresh) == 0) {
            return nullptr;
        }
        m_front = m_middle.exchange(m_front, std::memory_order_acq_rel) & kIndexMask;
        return &m_slots[m_front];
    }

private:
    static constexpr unsigned kFresh = 4;
    static constexpr unsigned kIndexMask = 3;

    std::array<T, 3> m_slots;
    unsigned m_back = 0;                  // writer's slot
    std::atomic<unsigned> m_middle{1};    // slot index, plus kFresh when not yet taken
    unsigned m_front = 2;                 // reader's slot
};

} // namespace quillon
