#pragma once

#include "platform/dispatch.h"
#include "platform/linux/thread_serial_queue.h"

namespace quillon {

// Thread-backed dispatch. The main queue comes from the owner (the Qt event loop in the app,
// a plain serial queue in headless tests); the global utility queue is a thread of its own.
class LinuxDispatch final : public Dispatch {
public:
    explicit LinuxDispatch(Executor& main); // main: not owned

    Executor& main() override { return m_main; }
    Executor& utility() override { return m_utility; }
    std::unique_ptr<SerialQueue> makeSerialQueue(std::string label, QueuePriority priority) override;

private:
    Executor& m_main;
    ThreadSerialQueue m_utility;
};

} // namespace quillon
