#pragma once

#include "eco/eco_address.h"
#include "platform/clock.h"
#include "platform/task.h"
#include "wire/control_type.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// What the sync layer needs of the party-room engine: the room datagrams it hands over (after
// its own rate limit, only while rooms are on and the engine is enabled), the sign of life of
// any sender, and the periodic tick. The room engine implements it; the sync layer owns it.
class EcoRoomEngine {
public:
    // What the desktop's sync participant gives the room engine it builds.
    struct Environment {
        std::string selfId;                                 // this device's 4-character id
        std::function<std::string()> selfName;              // this device's name in rooms
        std::function<std::optional<std::string>()> selfIp; // this device's IPv4 address
        std::function<bool()> enabled;                      // rooms are switched on
        // One control datagram, text cut to 60 bytes; callable from any thread.
        std::function<void(ControlType type, const std::string& host, uint16_t port, const std::string& text)> send;
        const Clock* clock = nullptr;                       // wall time and uptime; not owned
        std::function<uint32_t()> randomBits;               // uniform, 0 to 2^30 - 1
        // Runs the action once after the delay on a shared background queue.
        std::function<void(std::chrono::microseconds delay, Task action)> later;
        std::function<std::vector<EcoAddress>()> announceTargets; // the discovered phones at 8765
    };
    using Factory = std::function<std::unique_ptr<EcoRoomEngine>(Environment)>;

    virtual ~EcoRoomEngine() = default;

    // The engine's own view of the rooms switch.
    virtual bool enabled() const = 0;
    // Any datagram from `ip` reached the main thread: a member there is alive.
    virtual void touch(const std::string& ip) = 0;
    // Every 100 ms, on the sync tick queue.
    virtual void tick() = 0;

    virtual void handleJoin(const std::string& ip, uint16_t port, const std::string& text) = 0;       // "@"
    virtual void handleWelcome(const std::string& ip, uint16_t port, const std::string& text) = 0;    // "A"
    virtual void handleMember(const std::string& ip, const std::string& text) = 0;                    // "B"
    virtual void handleLeave(const std::string& ip, const std::string& text) = 0;                     // "C"
    virtual void handleAnnounce(const std::string& ip, uint16_t port, const std::string& text) = 0;   // "D"
    virtual void handleQueueRequest(const std::string& ip, const std::string& text) = 0;              // "H"
    virtual void handleQueueChunk(const std::string& ip, const std::string& text) = 0;                // "I"
};

} // namespace quillon
