#pragma once

#include "platform/udp_address.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace quillon {

// The datagram socket the models talk to phones through: control, audio, sync and room
// datagrams all pass here. `send` and `sendBatch` may be called from any thread; the packet
// handler runs on the transport's own reader, one datagram at a time.
//
// Owners hold a transport in a std::shared_ptr; delayed sends and the packet handler hold it
// without owning it.
class DatagramTransport {
public:
    // `bytes` are valid only during the call; `host` is the sender's dotted IPv4 address.
    using PacketHandler =
        std::function<void(std::span<const uint8_t> bytes, const std::string& host, uint16_t port)>;

    // One datagram of a batch; its bytes must stay valid for the call.
    struct Outgoing {
        std::span<const uint8_t> bytes;
        UDPAddress to;
    };

    virtual ~DatagramTransport() = default;

    // Binds `port`, or a port the system picks when that fails; false when nothing could be
    // bound at all.
    virtual bool start(uint16_t port) = 0;
    // No datagram is delivered after it returns.
    virtual void stop() = 0;

    // One datagram; nothing when the transport is closed or `host` is not dotted IPv4 text.
    virtual void send(std::span<const uint8_t> bytes, const std::string& host, uint16_t port) const = 0;
    // The datagrams in order, each as send() would: the sender's path for a tick's frames.
    virtual void sendBatch(std::span<const Outgoing> datagrams) const = 0;

    // Installs the handler, once, right after start.
    virtual void setOnPacket(PacketHandler handler) = 0;

    // The port really bound; 0 until the first successful start.
    virtual uint16_t port() const = 0;
    virtual bool isOpen() const = 0;
};

// Makes the transport a model sends through: the app's binds the wildcard address, a loopback
// test's its own 127.0.0.N, a unit test's records what is sent.
using DatagramTransportFactory = std::function<std::shared_ptr<DatagramTransport>()>;

} // namespace quillon
