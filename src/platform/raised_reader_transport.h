#pragma once

#include "platform/datagram_transport.h"
#include "platform/thread_priority.h"

#include <memory>

namespace quillon {

// A transport whose reader asks for a raised priority before it hands over its first datagram,
// once for every reader thread (a restart brings a new one): phones' audio is decoded there, so
// its lateness is heard. Raised, not real time: a flood keeps the reader busy without a pause.
// Everything else passes straight through.
class RaisedReaderTransport final : public DatagramTransport {
public:
    // `raise` is not owned and must outlive the transport's reader threads.
    RaisedReaderTransport(std::shared_ptr<DatagramTransport> inner, ThreadPriority& raise);

    bool start(uint16_t port) override { return m_inner->start(port); }
    void stop() override { m_inner->stop(); }
    void send(std::span<const uint8_t> bytes, const std::string& host, uint16_t port) const override
    {
        m_inner->send(bytes, host, port);
    }
    void sendBatch(std::span<const Outgoing> datagrams) const override { m_inner->sendBatch(datagrams); }
    void setOnPacket(PacketHandler handler) override;
    uint16_t port() const override { return m_inner->port(); }
    bool isOpen() const override { return m_inner->isOpen(); }

private:
    const std::shared_ptr<DatagramTransport> m_inner;
    ThreadPriority& m_raise; // not owned
};

} // namespace quillon
