#pragma once

#include <atomic>
#include <cstdint>

namespace quillon {

// Lets any number of threads use a descriptor at once without a lock, and lets one thread shut
// it: once shut() returns, no user holds the descriptor and none can take it until the next
// open(), so it may be closed and its number handed to another file safely.
//
// Users only ever hold it for a non-blocking system call, so shut() waits briefly at most.
class DescriptorGate {
public:
    // One use; while it is held, the descriptor stays open.
    class Pass {
    public:
        explicit Pass(DescriptorGate& gate) : m_gate(gate), m_admitted(gate.enter()) {}
        ~Pass() { m_gate.leave(); }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        // False once the gate is shut: the descriptor must not be touched.
        explicit operator bool() const { return m_admitted; }

    private:
        DescriptorGate& m_gate;
        const bool m_admitted;
    };

    // Lets users in; the descriptor stored before this call is the one they see.
    void open() { m_state.fetch_and(~kShut, std::memory_order_release); }

    // Turns new users away, then waits until the last one has left.
    void shut()
    {
        uint32_t state = m_state.fetch_or(kShut, std::memory_order_acq_rel) | kShut;
        while (state != kShut) {
            m_state.wait(state, std::memory_order_acquire);
            state = m_state.load(std::memory_order_acquire);
        }
    }

private:
    // The lowest bit says shut; the rest count the users inside, turned-away ones included
    // until they have left again.
    static constexpr uint32_t kShut = 1;
    static constexpr uint32_t kUser = 2;

    bool enter() { return (m_state.fetch_add(kUser, std::memory_order_acquire) & kShut) == 0; }

    void leave()
    {
        if (m_state.fetch_sub(kUser, std::memory_order_release) == (kShut | kUser))
            m_state.notify_all(); // the last one out of a shut gate
    }

    std::atomic<uint32_t> m_state { kShut };
};

} // namespace quillon
