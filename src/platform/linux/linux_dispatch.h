#pragma once

#include "platform/dispatch.h"
#include "platform/linux/thread_serial_queue.h"

namespace quillon {

// Thread-backed dispatch. The main queue comes from the owner (the Qt event loop in the app,
// a plain serial queue in headless tests); the global utility queue is a thread of its own.
// User-interactive queues ask `raise` for real-time scheduling.
class LinuxDispatch final : public Dispatch {
public:
    // Neither is owned; `raise` may be null (normal priority everywhere).
    explicit LinuxDispatch(Executor& main, ThreadPriority* raise = nullptr);

    Executor& main() override { return m_main; }
    Executor& utility() override { return m_utility; }
    std::unique_ptr<SerialQueue> makeSerialQueue(std::string label, QueuePriority priority) override;

private:
    Executor& m_main;
    ThreadPriority* const m_raise;
    ThreadSerialQueue m_utility;
};

} // namespace quillon
