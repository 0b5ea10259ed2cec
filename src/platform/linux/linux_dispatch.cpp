/*
 * Queues made here are given the owner's `raise` pointer, null included; the utility queue is
 * built without it.
 */
#include "platform/linux/linux_dispatch.h"

namespace quillon {

LinuxDispatch::LinuxDispatch(Executor& main, ThreadPriority* raise)
    : m_main(main)
    , m_raise(raise)
    , m_utility("quillon.utility", QueuePriority::utility)
{
}

std::unique_ptr<SerialQueue> LinuxDispatch::makeSerialQueue(std::string label, QueuePriority priority)
{
    return std::make_unique<ThreadSerialQueue>(std::move(label), priority, m_raise);
}

} // namespace quillon
