#pragma once

#include "platform/clock.h"
#include "platform/datagram_transport.h"
#include "platform/mutex.h"
#include "wire/control_type.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillon::test {

// A transport that only records: each datagram sent, with where it went and the clock's uptime
// when it left, so that unit tests in virtual time see the protocol's schedule exactly. It
// records whether or not it was started (unit tests mostly leave the model unstarted), binds
// nothing and receives nothing.
class RecordingTransport final : public DatagramTransport {
public:
    struct Sent {
        std::vector<uint8_t> bytes;
        std::string host;
        uint16_t port = 0;
        int64_t atUs = 0; // uptime

        std::optional<ControlType> type() const; // none for audio
        std::string text() const;                // a control datagram's text
    };

    explicit RecordingTransport(const Clock& clock) : m_clock(clock) {}

    bool start(uint16_t port) override;
    void stop() override;
    void send(std::span<const uint8_t> bytes, const std::string& host, uint16_t port) const override;
    void sendBatch(std::span<const Outgoing> datagrams) const override;
    void setOnPacket(PacketHandler) override {} // nothing arrives
    uint16_t port() const override;
    bool isOpen() const override;

    std::vector<Sent> sent() const;
    std::vector<Sent> sentControl(ControlType type) const;
    std::vector<Sent> sentAudio() const;
    void clear();

private:
    const Clock& m_clock; // not owned
    mutable Mutex m_mutex;
    mutable std::vector<Sent> m_sent GUARDED_BY(m_mutex);
    uint16_t m_port GUARDED_BY(m_mutex) = 0;
    bool m_open GUARDED_BY(m_mutex) = false;
};

} // namespace quillon::test
