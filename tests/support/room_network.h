#pragma once

#include "eco/eco_room_manager.h"
#include "platform/repeating_timer.h"
#include "support/virtual_time.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quillon::test {

// Room engines on a simulated network in virtual time. Every datagram takes a latency plus a
// random jitter (so copies may overtake each other) and is lost at a given rate. Arrivals pass
// an intake like the sync engine's: the sender's member is touched, the sender gets a capability
// offer when it had none from this device for 30 s (the traffic that keeps quiet members alive),
// and at most 50 datagrams per sender and second are handed on when the rate gate is on.
class RoomNetwork {
public:
    struct Options {
        double lossRate = 0;
        double latency = 0.002; // seconds
        double jitter = 0.003;  // seconds, uniform on top of the latency
        bool rateGate = true;
        uint32_t seed = 1;
    };

    struct Device {
        std::string id;
        std::string ip;
        std::shared_ptr<EcoRoomManager> engine;
        std::optional<EcoRoomState> room; // as last reported
        uint64_t reports = 0;             // state reports so far
        std::vector<EcoRoomEvent> events;
    };

    static constexpr int kRateLimit = 50;
    static constexpr double kOfferInterval = 30;

    RoomNetwork(VirtualTime& time, Options options);
    ~RoomNetwork();
    RoomNetwork(const RoomNetwork&) = delete;
    RoomNetwork& operator=(const RoomNetwork&) = delete;

    Device& add(const std::string& id, const std::string& ip);
    Device& device(size_t index) { return *m_devices.at(index); }
    size_t size() const { return m_devices.size(); }
    // Every device ticks every 100 ms from now on, the first tick after `first`.
    void startTicking(std::chrono::microseconds first = std::chrono::milliseconds(100));

    // Room datagrams; the capability offers are counted apart.
    uint64_t datagramsSent() const { return m_sent; }
    uint64_t offersSent() const { return m_offers; }
    uint64_t datagramsLost() const { return m_lost; }
    uint64_t datagramsGated() const { return m_gated; }

    static int64_t digestOf(const EcoRoomState& room);

private:
    struct Window {
        double start = 0;
        int count = 0;
    };

    void transmit(const std::string& from, ControlType kind, const std::string& ip, uint16_t port, const std::string& text);
    void arrive(const std::string& from, ControlType kind, const std::string& to, const std::string& text);
    double seconds() const { return static_cast<double>(m_time.uptimeUs()) / 1e6; }

    VirtualTime& m_time; // not owned
    const Options m_options;
    std::mt19937 m_random;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::map<std::string, Device*> m_byIp;
    std::map<std::pair<std::string, std::string>, Window> m_windows; // (receiver, sender)
    std::map<std::pair<std::string, std::string>, double> m_lastOffer; // (from, to)
    std::vector<std::unique_ptr<RepeatingTimer>> m_ticks;
    uint64_t m_sent = 0;
    uint64_t m_offers = 0;
    uint64_t m_lost = 0;
    uint64_t m_gated = 0;
};

} // namespace quillon::test
