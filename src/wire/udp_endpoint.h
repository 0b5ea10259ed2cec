#pragma once

#include "platform/datagram_transport.h"
#include "platform/mutex.h"
#include "platform/udp_address.h"
#include "wire/descriptor_gate.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace quillon {

// The program's one IPv4 UDP socket: audio, control, sync and room datagrams all pass here.
//
// A reader thread ("quillon.udp.receive") drains the socket and calls the packet handler once
// per datagram, in arrival order, never twice at once. Every start brings a new reader thread,
// which first runs the owner's start hook (to raise its priority, say). `send` may be called
// from any thread and takes no lock; stop() closes the socket only once no send is using it.
//
// Owners hold the endpoint in a std::shared_ptr. Delayed sends (the repeats of a control
// datagram) hold a std::weak_ptr and send nothing once the endpoint is gone. The handler must
// not own the endpoint either.
class UDPEndpoint final : public DatagramTransport {
public:
    static constexpr size_t kReceiveBufferSize = 2048; // longer datagrams arrive cut to this
    static constexpr int kSocketBufferBytes = 1048576;

    // Runs on each reader thread as it starts, before it reads its first datagram.
    using ReaderStart = std::function<void()>;

    // `bindAddress` is dotted IPv4 text; the program binds the wildcard, tests a loopback address.
    explicit UDPEndpoint(std::string bindAddress = "0.0.0.0", ReaderStart onReaderStart = nullptr);
    ~UDPEndpoint() override;
    UDPEndpoint(const UDPEndpoint&) = delete;
    UDPEndpoint& operator=(const UDPEndpoint&) = delete;

    // Closes any open socket, then binds `port`, or a port the system picks when that fails.
    // The port is bound without reuse, so no other socket shares it while it is held.
    // False when no socket could be bound at all. Call from the owning thread.
    bool start(uint16_t port) override;
    // Closes the socket; no datagram is delivered or sent through it after it returns. It waits
    // for sends in progress on other threads, and from another thread for a running handler call
    // to end; from the handler itself it does not wait for the handler.
    void stop() override;

    // Datagrams sent in one system call (a larger batch takes several).
    static constexpr size_t kMaxBatch = 64;

    // Sends one datagram; nothing when no socket is open (before start, after stop, or while
    // one is being stopped) or `host` is not dotted IPv4 text.
    // A failed send is not reported.
    void send(std::span<const uint8_t> bytes, const std::string& host, uint16_t port) const override;
    // Sends the datagrams in order, each as send() would, with one system call per kMaxBatch.
    // One that fails is skipped and the rest still go. Allocates nothing.
    void sendBatch(std::span<const Outgoing> datagrams) const override;

    // Installs the handler (once, right after start). Datagrams drained before it are dropped.
    void setOnPacket(PacketHandler handler) override;

    // The port really bound; 0 until the first successful start, kept after a stop or failure.
    uint16_t port() const override { return m_port; }
    bool isOpen() const override { return m_fd >= 0; }

private:
    struct ReadSource;  // one per open socket: its descriptor, reader thread and wake-up
    struct HandlerSlot; // shared with the reader threads, so a handler call outlives nothing

    const std::string m_bindAddress;
    const ReaderStart m_onReaderStart;
    std::atomic<int> m_fd { -1 }; // read by every sender without a lock, behind m_sendGate
    // Senders pass it to use m_fd; stop shuts it before closing, so that the number, which the
    // system may hand to the next file opened, is never used after the close.
    mutable DescriptorGate m_sendGate;
    std::atomic<uint16_t> m_port { 0 };
    const std::shared_ptr<HandlerSlot> m_onPacket;
    Mutex m_sourceMutex;
    std::shared_ptr<ReadSource> m_source GUARDED_BY(m_sourceMutex);
};

} // namespace quillon
