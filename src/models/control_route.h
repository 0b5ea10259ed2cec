#pragma once

#include "wire/control_type.h"

#include <cstdint>
#include <string>

namespace quillon {

class MacModel;
struct PacketIntake;

// One received control datagram.
struct ControlMessage {
    ControlType type {};
    std::string text;
    std::string host;
    uint16_t port = 0;
    int64_t arrivalUs = 0; // uptime when the reader thread took it
};

// Where a control type is handled: on the endpoint's reader thread, or on the main queue.
enum class ControlThread : uint8_t { network, main };

// Which per-sender limit a control type meets. Only the sync engine has one (50 a second per
// sender, counted by the engine itself); a phone's own messages never meet a limit.
enum class SenderLimit : uint8_t { none, syncEngine };

// One row of the route table (mac_model_routes.cpp): what a received control type goes to.
struct ControlRoute {
    // On the reader thread: true when the datagram was taken there; false hands it on to
    // `onMain`. Set exactly when `thread` is network.
    using NetworkHandler = bool (*)(const ControlMessage& message, const PacketIntake& intake);
    // On the main queue.
    using MainHandler = void (MacModel::*)(const ControlMessage& message);

    ControlType type {};
    ControlThread thread = ControlThread::main;
    SenderLimit limit = SenderLimit::none;
    NetworkHandler onNetwork = nullptr;
    MainHandler onMain = nullptr;
};

} // namespace quillon
