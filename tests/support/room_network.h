#pragma once

#include "eco/eco_room_manager.h"
#include "platform/repeating_timer.h"
#include "support/room_phone.h"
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

// Room engines and phones (RoomPhone) on a simulated network in virtual time. Every datagram
// takes a latency plus a random jitter (so copies may overtake each other) and may be lost.
// Arrivals pass an intake like the sync engine's: the sender's member is touched, the sender
// gets a capability offer when it had none from this device for 30 s (the traffic that keeps
// quiet members alive), and at most 50 datagrams per sender and second are handed on when the
// rate gate is on. A phone in a room also offers its capabilities to the leader it found every
// 30 s, as the sync layer does for the devices it discovered.
//
// Loss: each receiving address has its own two-state (Gilbert) link: in the bad state every
// datagram to it is lost, in the good state none. `lossRate` is the share of time in the bad
// state and `burstLength` the mean number of datagrams a bad spell lasts; 1 makes each loss
// independent of the last.
class RoomNetwork {
public:
    struct Options {
        double lossRate = 0;
        double latency = 0.002; // seconds
        double jitter = 0.003;  // seconds, uniform on top of the latency
        bool rateGate = true;
        uint32_t seed = 1;
        double burstLength = 1;    // datagrams
        bool lossToEngines = true; // false: only datagrams to phones are lost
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
    RoomPhone& addPhone(const std::string& id, const std::string& ip);
    RoomPhone& phone(size_t index) { return *m_phones.at(index); }
    size_t phoneCount() const { return m_phones.size(); }
    // Every device and phone ticks every 100 ms from now on, the first tick after `first`.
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
    struct Receiver {
        Device* device = nullptr; // one of the two
        RoomPhone* phone = nullptr;
        bool lossBad = false; // the state of its link
    };

    void transmit(const std::string& from, ControlType kind, const std::string& ip, uint16_t port, const std::string& text);
    void arrive(const std::string& from, ControlType kind, const std::string& to, const std::string& text);
    bool lose(Receiver& receiver);
    // A capability offer from `from` to `to` unless one went there within 30 s.
    void offer(const std::string& from, const std::string& to);
    double seconds() const { return static_cast<double>(m_time.uptimeUs()) / 1e6; }

    VirtualTime& m_time; // not owned
    const Options m_options;
    std::mt19937 m_random;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::vector<std::unique_ptr<RoomPhone>> m_phones;
    std::map<std::string, Receiver> m_byIp;
    std::map<std::pair<std::string, std::string>, Window> m_windows; // (receiver, sender)
    std::map<std::pair<std::string, std::string>, double> m_lastOffer; // (from, to)
    std::vector<std::unique_ptr<RepeatingTimer>> m_ticks;
    uint64_t m_sent = 0;
    uint64_t m_offers = 0;
    uint64_t m_lost = 0;
    uint64_t m_gated = 0;
};

} // namespace quillon::test
