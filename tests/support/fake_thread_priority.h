/*
 * Logs the calling thread's id with each requested level, in the order the calls take the lock,
 * and leaves real priorities alone. Any thread may call it.
 */
#pragma once

#include "platform/thread_priority.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quillon::test {

// Records which thread asked for which level.
class FakeThreadPriority final : public ThreadPriority {
public:
    using Request = std::pair<std::thread::id, Level>;

    void raiseCurrentThread(Level level) override
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({ std::this_thread::get_id(), level });
    }

    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy taken under the lock, so later requests do not change it.
        return m_requests;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
};

} // namespace quillon::test
