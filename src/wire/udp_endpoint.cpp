#include "wire/udp_endpoint.h"

#include "platform/mutex_lock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <thread>
#include <utility>

namespace quillon {

struct UDPEndpoint::HandlerSlot {
    std::shared_ptr<const PacketHandler> load()
    {
        MutexLock lock(mutex);
        return handler;
    }

    Mutex mutex;
    std::shared_ptr<const PacketHandler> handler GUARDED_BY(mutex);
};

struct UDPEndpoint::ReadSource {
    ReadSource(int socket, int wake) : fd(socket), wakeFd(wake) {}

    // Ends the reader's poll and drain; the reader touches neither descriptor once it sees this.
    void cancel()
    {
        cancelled = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
    }

    // The reader thread's loop. It holds its source, the handler slot and its own copy of the
    // start hook, never the endpoint, so it may outlive a stop from inside the handler.
    void run(HandlerSlot& slot, const ReaderStart& onStart);
    // Reads every waiting datagram into one buffer, handing each to the handler before reading
    // the next; ends when the socket is empty or the source is cancelled.
    void drain(HandlerSlot& slot);

    const int fd;
    const int wakeFd; // an eventfd that ends the reader's poll
    std::atomic<bool> cancelled { false };
    std::thread thread;
};

namespace {

constexpr std::string_view kQueueLabel = "quillon.udp.receive";

int openSocket(in_addr address, uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // No address or port reuse: with either, another user's socket that asks for it too could
    // bind the port beside ours and take the phones' datagrams unseen. A port held elsewhere
    // fails the bind, and the caller falls back to another one.
    const int bufferBytes = UDPEndpoint::kSocketBufferBytes;
    // Results ignored: a refused option leaves the system default, which still works.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

sockaddr_in socketAddress(UDPAddress address)
{
    sockaddr_in destination {};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(address.port);
    destination.sin_addr.s_addr = address.ip;
    return destination;
}

uint16_t boundPort(int fd)
{
    sockaddr_in local {};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

} // namespace

UDPEndpoint::UDPEndpoint(std::string bindAddress, ReaderStart onReaderStart)
    : m_bindAddress(std::move(bindAddress))
    , m_onReaderStart(std::move(onReaderStart))
    , m_onPacket(std::make_shared<HandlerSlot>())
{
}

UDPEndpoint::~UDPEndpoint()
{
    stop();
}

bool UDPEndpoint::start(uint16_t port)
{
    stop();
    in_addr address {};
    if (inet_pton(AF_INET, m_bindAddress.c_str(), &address) != 1)
        return false;
    int fd = openSocket(address, port);
    if (fd < 0)
        fd = openSocket(address, 0);
    if (fd < 0)
        return false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        close(fd);
        return false;
    }

    auto source = std::make_shared<ReadSource>(fd, wakeFd);
    source->thread =
        std::thread([source, slot = m_onPacket, onStart = m_onReaderStart] { source->run(*slot, onStart); });
    MutexLock lock(m_sourceMutex);
    m_source = std::move(source);
    m_port = boundPort(fd);
    m_fd = fd;
    m_sendGate.open();
    return true;
}

void UDPEndpoint::stop()
{
    std::shared_ptr<ReadSource> source;
    {
        MutexLock lock(m_sourceMutex);
        source = std::move(m_source);
        m_fd = -1;
        // Under the lock, so that a start on another thread cannot open the gate in between.
        m_sendGate.shut();
    }
    if (!source)
        return;
    source->cancel();
    // From inside the handler the reader cannot wait for itself; it leaves its loop as soon as
    // the handler returns, without touching the descriptors again, so they can go now.
    if (source->thread.get_id() == std::this_thread::get_id())
        source->thread.detach();
    else
        source->thread.join();
    close(source->fd);
    close(source->wakeFd);
}

void UDPEndpoint::send(std::span<const uint8_t> bytes, const std::string& host, uint16_t port) const
{
    const std::optional<UDPAddress> to = UDPAddress::parse(host, port);
    if (!to)
        return;
    const DescriptorGate::Pass pass(m_sendGate);
    const int fd = m_fd;
    if (!pass || fd < 0)
        return;
    const sockaddr_in destination = socketAddress(*to);
    // Fire and forget: a failed or partial send is neither reported nor retried.
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&destination),
           sizeof destination);
}

void UDPEndpoint::sendBatch(std::span<const Outgoing> datagrams) const
{
    const DescriptorGate::Pass pass(m_sendGate);
    const int fd = m_fd;
    if (!pass || fd < 0)
        return;
    std::array<mmsghdr, kMaxBatch> messages;
    std::array<iovec, kMaxBatch> parts;
    std::array<sockaddr_in, kMaxBatch> destinations;
    while (!datagrams.empty()) {
        const size_t count = std::min(datagrams.size(), kMaxBatch);
        for (size_t i = 0; i < count; ++i) {
            const Outgoing& datagram = datagrams[i];
            destinations[i] = socketAddress(datagram.to);
            // sendmmsg only reads the bytes.
            parts[i] = { const_cast<uint8_t*>(datagram.bytes.data()), datagram.bytes.size() };
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &destinations[i];
            messages[i].msg_hdr.msg_namelen = sizeof destinations[i];
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        // The kernel stops at a datagram it cannot send; that one is dropped, as a failed
        // send() would be, and the rest still go.
        size_t done = 0;
        while (done < count) {
            const int sent = sendmmsg(fd, messages.data() + done, static_cast<unsigned>(count - done), 0);
            if (sent > 0)
                done += static_cast<size_t>(sent);
            else if (sent < 0 && errno == EINTR)
                continue;
            else
                ++done;
        }
        datagrams = datagrams.subspan(count);
    }
}

void UDPEndpoint::setOnPacket(PacketHandler handler)
{
    auto installed = handler ? std::make_shared<const PacketHandler>(std::move(handler)) : nullptr;
    MutexLock lock(m_onPacket->mutex);
    installed.swap(m_onPacket->handler);
    // The old handler, if any, is destroyed after the lock is released.
}

void UDPEndpoint::ReadSource::run(HandlerSlot& slot, const ReaderStart& onStart)
{
    // Thread names are limited to 15 characters; keep the distinctive end of the label.
    pthread_setname_np(pthread_self(), std::string(kQueueLabel.substr(kQueueLabel.size() - 15)).c_str());
    if (onStart)
        onStart();
    std::array<pollfd, 2> watched { { { fd, POLLIN, 0 }, { wakeFd, POLLIN, 0 } } };
    while (!cancelled) {
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[0].revents != 0)
            drain(slot);
    }
}

void UDPEndpoint::ReadSource::drain(HandlerSlot& slot)
{
    std::array<uint8_t, kReceiveBufferSize> buffer {};
    while (!cancelled) {
        sockaddr_in sender {};
        socklen_t senderLength = sizeof sender;
        const ssize_t received = recvfrom(fd, buffer.data(), buffer.size(), 0,
                                          reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received <= 0)
            return; // empty (would block), an error, or a zero-length datagram
        const std::shared_ptr<const PacketHandler> handler = slot.load();
        if (!handler)
            continue; // read and dropped
        std::array<char, INET_ADDRSTRLEN> host {};
        inet_ntop(AF_INET, &sender.sin_addr, host.data(), host.size());
        (*handler)(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(received)),
                   std::string(host.data()), ntohs(sender.sin_port));
    }
}

} // namespace quillon
