#pragma once

#include "wire/control_type.h"
#include "wire/udp_endpoint.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::test {

// A phone on loopback: binds its own 127.0.0.N address, sends control datagrams and audio to
// the desktop, and records every datagram it receives with its arrival time (monotonic µs).
class SimulatedPhone {
public:
    struct Received {
        std::vector<uint8_t> bytes;
        std::string host;
        uint16_t port = 0;
        int64_t arrivalUs = 0;

        bool isControl() const;
        bool isControl(ControlType type) const; // a control datagram of that type
        std::string text() const;           // control text as the desktop sent it
    };

    SimulatedPhone(std::string address, uint16_t port = 8765);
    ~SimulatedPhone();

    const std::string& address() const { return m_address; }
    uint16_t port() const { return m_endpoint->port(); }

    void sendControl(ControlType type, std::string_view text, const std::string& host, uint16_t port = 8765);
    void sendRaw(const std::vector<uint8_t>& bytes, const std::string& host, uint16_t port = 8765);

    std::vector<Received> received() const;
    std::vector<Received> receivedControl(ControlType type) const;
    // How many of `datagrams` are audio.
    static size_t audioCount(const std::vector<Received>& datagrams);
    void clear();

    // Waits (real time) until `predicate` holds for what was received; false on time-out.
    bool waitFor(const std::function<bool(const std::vector<Received>&)>& predicate,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // Waits until at least `count` control datagrams of `type` arrived.
    bool waitForControl(ControlType type, size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    const std::string m_address;
    std::shared_ptr<UDPEndpoint> m_endpoint;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<Received> m_received; // guarded by m_mutex
};

} // namespace quillon::test
