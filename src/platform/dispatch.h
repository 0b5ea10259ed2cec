#pragma once

#include "platform/serial_queue.h"

#include <memory>
#include <string>

namespace quillon {

// The queues of the program: the main queue (which owns all observable state), the global
// utility queue (delayed datagram copies, scheduled sends) and factories for named serial queues.
class Dispatch {
public:
    virtual ~Dispatch() = default;

    virtual Executor& main() = 0;
    virtual Executor& utility() = 0;
    virtual std::unique_ptr<SerialQueue> makeSerialQueue(std::string label, QueuePriority priority) = 0;
};

} // namespace quillon
