#pragma once

#include "platform/published_ptr.h"

#include <memory>

namespace quillon {

class AskGate;
class BoundedHandOff;
class Clock;
class DatagramTransport;
class MacEco;
class MacModel;
class MacReceiver;

// What the packet handler holds: the network queue's partners, the endpoint and the main model
// weakly. It touches no observable state.
struct PacketIntake {
    std::shared_ptr<MacReceiver> receiver;
    std::shared_ptr<AskGate> gate;
    // Control datagrams and implicit requests on their way to the main queue: bounded, so a
    // flood costs the main thread no more than it can do (the rest is dropped and counted).
    std::shared_ptr<BoundedHandOff> toMain;
    std::weak_ptr<DatagramTransport> endpoint;
    std::weak_ptr<MacModel> model;
    // The sync participant once start-up built it; it takes its timing messages here.
    std::shared_ptr<const PublishedPtr<MacEco>> macEco;
    const Clock* clock = nullptr; // not owned; stamps arrivals
};

} // namespace quillon
