#include "wire/udp_endpoint.h"

#include "support/eventually.h"
#include "support/port_holder.h"
#include "wire/control_datagram.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;

struct Datagram {
    std::vector<uint8_t> bytes;
    std::string host;
    uint16_t port = 0;
    std::string threadName;
};

// Collects what a handler receives; must outlive the endpoint it is installed on.
class Inbox {
public:
    UDPEndpoint::PacketHandler handler()
    {
        return [this](std::span<const uint8_t> bytes, const std::string& host, uint16_t port) {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard lock(m_mutex);
            m_received.push_back({ { bytes.begin(), bytes.end() }, host, port, name });
            m_changed.notify_all();
        };
    }

    // The first `count` datagrams, or fewer after a generous wait.
    std::vector<Datagram> waitFor(size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 5s, [&] { return m_received.size() >= count; });
        return m_received;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Datagram> m_received;
};

std::vector<uint8_t> numbered(uint8_t number, size_t size = 8)
{
    return std::vector<uint8_t>(size, number);
}

// Bytes waiting in the receive queues of the UDP sockets bound to `port`, from /proc/net/udp;
// lets a test see that the reader has drained a datagram without sleeping.
long queuedBytes(uint16_t port)
{
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line); // header
    long total = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (std::stoul(local.substr(local.find(':') + 1), nullptr, 16) == port)
            total += std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return total;
}

bool drained(uint16_t port)
{
    return test::eventually([port] { return queuedBytes(port) == 0; }, 5s);
}

struct EndpointTest : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(sender->start(0));
        ASSERT_TRUE(receiver->start(0));
        receiver->setOnPacket(inbox.handler());
    }

    void sendToReceiver(const std::vector<uint8_t>& bytes)
    {
        sender->send(bytes, "127.0.0.1", receiver->port());
    }

    Inbox inbox; // declared first: outlives the endpoints
    std::shared_ptr<UDPEndpoint> sender = std::make_shared<UDPEndpoint>("127.0.0.1");
    std::shared_ptr<UDPEndpoint> receiver = std::make_shared<UDPEndpoint>("127.0.0.1");
};

TEST_F(EndpointTest, DeliversDatagramsInOrderWithTheirSender)
{
    const std::vector<std::vector<uint8_t>> sent = {
        { 0xFF, 0xFF, 0xFF, 0xFF },       // audio
        { 0xFF, 0xFF, 0xFF, 0xFF, 0x21 }, // control, empty text
        numbered(1), numbered(2), numbered(3, 1), numbered(4, 1200),
    };
    for (const auto& bytes : sent) {
        sendToReceiver(bytes);
        sendToReceiver({}); // empty datagrams end a drain unseen; the next one still arrives
    }

    const std::vector<Datagram> received = inbox.waitFor(sent.size());
    ASSERT_EQ(received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(received[i].bytes, sent[i]) << i;
        EXPECT_EQ(received[i].host, "127.0.0.1");
        EXPECT_EQ(received[i].port, sender->port());
        EXPECT_EQ(received[i].threadName, "lon.udp.receive");
    }
    EXPECT_FALSE(ControlDatagram::isControl(received[0].bytes));
    const auto control = ControlDatagram::parse(received[1].bytes);
    ASSERT_TRUE(control.has_value());
    EXPECT_EQ(control->type, 0x21);
    EXPECT_EQ(control->text, "");
}

TEST_F(EndpointTest, CutsLongDatagramsToTheBuffer)
{
    std::vector<uint8_t> longDatagram(3000);
    for (size_t i = 0; i < longDatagram.size(); ++i)
        longDatagram[i] = static_cast<uint8_t>(i * 7);
    sendToReceiver(longDatagram);
    sendToReceiver(numbered(9, 10)); // the shared buffer must not leak into the next one

    const std::vector<Datagram> received = inbox.waitFor(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].bytes, std::vector<uint8_t>(longDatagram.begin(), longDatagram.begin() + 2048));
    EXPECT_EQ(received[1].bytes, numbered(9, 10));
}

// More datagrams than one system call takes, to the receiver and to a port 0 that the kernel
// refuses in the middle: the rest still go, in order.
TEST_F(EndpointTest, SendsABatchInOrderPastAFailedDatagram)
{
    const UDPAddress to = *UDPAddress::parse("127.0.0.1", receiver->port());
    const UDPAddress refused = *UDPAddress::parse("127.0.0.1", 0);
    const size_t count = UDPEndpoint::kMaxBatch + 6;
    std::vector<std::vector<uint8_t>> payloads;
    for (size_t i = 0; i < count; ++i)
        payloads.push_back(numbered(uint8_t(i), 1 + i % 5));
    std::vector<UDPEndpoint::Outgoing> batch;
    for (size_t i = 0; i < count; ++i) {
        batch.push_back({ payloads[i], to });
        if (i == 3 || i == UDPEndpoint::kMaxBatch - 1)
            batch.push_back({ payloads[i], refused });
    }
    sender->sendBatch(batch);

    const std::vector<Datagram> received = inbox.waitFor(count);
    ASSERT_EQ(received.size(), count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(received[i].bytes, payloads[i]) << i;
        EXPECT_EQ(received[i].port, sender->port());
    }
}

// Each reader thread runs the start hook once, on itself, before it hands over its first
// datagram; a restart brings a new reader, which runs it again. Thread ids are compared only
// within one start: a new reader may get the id of one that ended.
TEST(UDPEndpoint, EachReaderThreadRunsTheStartHookOnceBeforeItsFirstDatagram)
{
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> events;
    const auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        events.push_back({ std::move(what), std::this_thread::get_id() });
    };
    Inbox inbox; // declared first: outlives the endpoints
    const auto sender = std::make_shared<UDPEndpoint>("127.0.0.1");
    const auto receiver = std::make_shared<UDPEndpoint>("127.0.0.1", [&] { note("start"); });
    ASSERT_TRUE(sender->start(0));
    receiver->setOnPacket([&, deliver = inbox.handler()](std::span<const uint8_t> bytes, const std::string& host,
                                                         uint16_t port) {
        note("datagram");
        deliver(bytes, host, port);
    });

    for (size_t round = 1; round <= 2; ++round) {
        ASSERT_TRUE(receiver->start(0));
        sender->send(numbered(1), "127.0.0.1", receiver->port());
        sender->send(numbered(2), "127.0.0.1", receiver->port());
        ASSERT_EQ(inbox.waitFor(2 * round).size(), 2 * round);
    }
    receiver->stop();

    std::lock_guard lock(mutex);
    std::vector<std::string> order;
    for (const auto& event : events)
        order.push_back(event.first);
    EXPECT_EQ(order, (std::vector<std::string> { "start", "datagram", "datagram", "start", "datagram", "datagram" }));
    ASSERT_EQ(events.size(), 6u);
    for (size_t start : { 0, 3 }) {
        EXPECT_NE(events[start].second, std::this_thread::get_id());
        EXPECT_EQ(events[start + 1].second, events[start].second);
        EXPECT_EQ(events[start + 2].second, events[start].second);
    }
}

TEST(UDPAddress, ParsesDottedIPv4OnlyAndGivesItsTextBack)
{
    const auto address = UDPAddress::parse("10.0.0.255", 8765);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->host(), "10.0.0.255");
    EXPECT_EQ(address->port, 8765);
    for (const char* host : { "localhost", "::1", "", "127.1", "127.0.0.1.", "127.0.0.256", "010.0.0.1" })
        EXPECT_EQ(UDPAddress::parse(host, 1), std::nullopt) << host;
}

TEST_F(EndpointTest, SendsOnlyToDottedIPv4)
{
    for (const char* host : { "localhost", "::1", "::ffff:127.0.0.1", "", "127.1", "127.0.0.1.", "127.0.0.256" })
        sender->send(numbered(1), host, receiver->port());
    sendToReceiver(numbered(2));

    const std::vector<Datagram> received = inbox.waitFor(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, numbered(2));
}

TEST_F(EndpointTest, DropsDatagramsBeforeAHandlerIsInstalled)
{
    UDPEndpoint bare("127.0.0.1");
    ASSERT_TRUE(bare.start(0));
    sender->send(numbered(1), "127.0.0.1", bare.port());
    ASSERT_TRUE(drained(bare.port()));

    Inbox lateInbox;
    bare.setOnPacket(lateInbox.handler());
    sender->send(numbered(2), "127.0.0.1", bare.port());
    const std::vector<Datagram> received = lateInbox.waitFor(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, numbered(2));
    bare.stop(); // before lateInbox goes
}

TEST_F(EndpointTest, StopsAndStartsAgainOnItsPort)
{
    const uint16_t port = receiver->port();
    receiver->stop();
    EXPECT_FALSE(receiver->isOpen());
    EXPECT_EQ(receiver->port(), port);
    sendToReceiver(numbered(1)); // nobody listens

    ASSERT_TRUE(receiver->start(port));
    EXPECT_TRUE(receiver->isOpen());
    EXPECT_EQ(receiver->port(), port);
    ASSERT_TRUE(receiver->start(port)); // a second start replaces the open socket
    sendToReceiver(numbered(2));         // the handler stays installed
    const std::vector<Datagram> received = inbox.waitFor(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, numbered(2));

    // A stopped endpoint sends nothing.
    receiver->stop();
    ASSERT_TRUE(receiver->start(port));
    sender->stop();
    sendToReceiver(numbered(3));
    ASSERT_TRUE(sender->start(0));
    sendToReceiver(numbered(4));
    const std::vector<Datagram> after = inbox.waitFor(2);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].bytes, numbered(4));
}

TEST_F(EndpointTest, StopsFromItsOwnHandler)
{
    Inbox stopped;
    std::weak_ptr<UDPEndpoint> weak = receiver;
    auto record = stopped.handler();
    receiver->setOnPacket([weak, record](std::span<const uint8_t> bytes, const std::string& host, uint16_t port) {
        if (auto endpoint = weak.lock())
            endpoint->stop();
        record(bytes, host, port);
    });
    sendToReceiver(numbered(1));
    sendToReceiver(numbered(2));
    ASSERT_EQ(stopped.waitFor(1).size(), 1u);
    EXPECT_FALSE(receiver->isOpen());

    // The socket is closed at once, so a new start owns the port alone.
    ASSERT_TRUE(receiver->start(receiver->port()));
    receiver->setOnPacket(inbox.handler());
    sendToReceiver(numbered(3));
    const std::vector<Datagram> received = inbox.waitFor(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, numbered(3));
    EXPECT_EQ(stopped.waitFor(1).size(), 1u); // datagram 2 was never delivered
}

TEST_F(EndpointTest, MayBeDestroyedFromItsOwnHandler)
{
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false;
    auto holder = std::make_shared<std::shared_ptr<UDPEndpoint>>(std::move(receiver));
    const uint16_t port = (*holder)->port();
    (*holder)->setOnPacket([holder, &mutex, &done, &returned](std::span<const uint8_t>, const std::string&, uint16_t) {
        holder->reset(); // the last owner goes while the reader is inside the handler
        std::lock_guard lock(mutex);
        returned = true;
        done.notify_all();
    });
    sender->send(numbered(1), "127.0.0.1", port);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, 5s, [&] { return returned; }));
}

// Binds `fd` to `host` on a port the system picks.
bool bindTo(int fd, const char* host)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, host, &address.sin_addr);
    return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// A plain socket on `host` that counts what reaches it from each 127.0.0.N, on a thread of its own.
class CountingSocket {
public:
    explicit CountingSocket(const char* host) : m_fd(socket(AF_INET, SOCK_DGRAM, 0))
    {
        bindTo(m_fd, host);
        timeval wait { 0, 20000 };
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        m_reader = std::thread([this] { read(); });
    }
    ~CountingSocket()
    {
        m_done = true;
        m_reader.join();
        close(m_fd);
    }

    uint16_t port() const
    {
        sockaddr_in local {};
        socklen_t length = sizeof local;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }

    // Datagrams received so far from 127.0.0.`n`.
    long from(uint8_t n) const { return m_fromLoopback[n]; }

private:
    void read()
    {
        std::array<uint8_t, 64> buffer {};
        while (!m_done) {
            sockaddr_in sender {};
            socklen_t length = sizeof sender;
            if (recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length) < 0)
                continue;
            const uint32_t ip = ntohl(sender.sin_addr.s_addr);
            if ((ip >> 8) == 0x7F0000)
                ++m_fromLoopback[ip & 0xFF];
        }
    }

    const int m_fd;
    std::atomic<bool> m_done { false };
    std::array<std::atomic<long>, 256> m_fromLoopback {};
    std::thread m_reader;
};

// Threads that call `send` over and over until they are destroyed.
class SendingThreads {
public:
    SendingThreads(int count, const std::function<void(int)>& send)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, send, i] {
                while (!m_done)
                    send(i);
            });
    }
    ~SendingThreads()
    {
        m_done = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_done { false };
    std::vector<std::thread> m_threads;
};

// The lowest descriptor number free now: the next socket opened gets it.
int nextDescriptor()
{
    const int probe = dup(STDIN_FILENO);
    close(probe);
    return probe;
}

// Threads send flat out, one by one and in batches of several system calls, while the endpoint
// is stopped and a new socket takes the descriptor number it had. A send that used the number
// after the stop would leave through the new socket: before its bind (which it then makes fail,
// since the send has bound it already) or after it, from 127.0.0.3, which the receiver counts.
TEST(UDPEndpoint, SendsRacingAStopNeverUseTheDescriptorNumberAgain)
{
    CountingSocket receiver("127.0.0.1");
    const uint16_t port = receiver.port();
    const UDPAddress to = *UDPAddress::parse("127.0.0.1", port);
    const std::vector<uint8_t> payload = numbered(7, 16);
    const std::vector<UDPEndpoint::Outgoing> batch(4 * UDPEndpoint::kMaxBatch, { payload, to });
    auto endpoint = std::make_shared<UDPEndpoint>("127.0.0.2");

    int reused = 0;
    int boundByASend = 0;
    {
        const SendingThreads senders(3, [&](int i) {
            if (i == 0)
                endpoint->send(payload, "127.0.0.1", port);
            else
                endpoint->sendBatch(batch);
        });
        for (int round = 0; round < 50; ++round) {
            const int expected = nextDescriptor();
            ASSERT_TRUE(endpoint->start(0));
            const long before = receiver.from(2);
            ASSERT_TRUE(test::eventually([&] { return receiver.from(2) > before; }, 5s));
            endpoint->stop();
            const int other = socket(AF_INET, SOCK_DGRAM, 0);
            reused += other == expected;
            boundByASend += !bindTo(other, "127.0.0.3");
            std::this_thread::sleep_for(1ms); // the senders keep going, into the stopped endpoint
            close(other);
        }
    }

    EXPECT_GT(reused, 0) << "the new socket never took the old number; the test proved nothing";
    EXPECT_EQ(boundByASend, 0);
    std::this_thread::sleep_for(50ms); // what is still queued at the receiver
    EXPECT_EQ(receiver.from(3), 0);
}

using Reuse = test::PortHolder::Reuse;

// What another program may set on its socket to share a port with whoever holds it.
struct ReuseCase {
    const char* name;
    Reuse reuse;
};
constexpr ReuseCase kReuseCases[] = {
    { "no reuse", {} },
    { "SO_REUSEADDR", { .address = true } },
    { "SO_REUSEPORT", { .port = true } },
    { "both", { .address = true, .port = true } },
};

// However the other program bound it, the port it holds is left to it.
TEST(UDPEndpoint, FallsBackToASystemPortWhenThePortIsTaken)
{
    for (const ReuseCase& c : kReuseCases) {
        SCOPED_TRACE(c.name);
        auto holder = std::make_unique<test::PortHolder>("127.0.0.61", 8765, c.reuse);
        ASSERT_TRUE(holder->bound()) << "127.0.0.61:8765 busy";

        Inbox inbox;
        UDPEndpoint endpoint("127.0.0.61");
        EXPECT_EQ(endpoint.port(), 0);
        ASSERT_TRUE(endpoint.start(8765));
        EXPECT_TRUE(endpoint.isOpen());
        EXPECT_NE(endpoint.port(), 8765);
        EXPECT_NE(endpoint.port(), 0);

        endpoint.setOnPacket(inbox.handler());
        UDPEndpoint sender("127.0.0.1");
        ASSERT_TRUE(sender.start(0));
        sender.send(numbered(5), "127.0.0.61", endpoint.port());
        EXPECT_EQ(inbox.waitFor(1).size(), 1u);
        endpoint.stop();
        holder.reset();

        // Once free, the port itself is bound.
        ASSERT_TRUE(endpoint.start(8765));
        EXPECT_EQ(endpoint.port(), 8765);
    }
}

// Another user's program, or a second instance, that asks for reuse must still not bind the port
// beside the endpoint: the kernel would hand it the phones' datagrams.
TEST(UDPEndpoint, NoOtherSocketBindsThePortWhileItHoldsIt)
{
    UDPEndpoint endpoint("127.0.0.62");
    ASSERT_TRUE(endpoint.start(8765));
    ASSERT_EQ(endpoint.port(), 8765) << "127.0.0.62:8765 busy";

    for (const char* host : { "127.0.0.62", "0.0.0.0" }) {
        for (const ReuseCase& c : kReuseCases) {
            const test::PortHolder intruder(host, 8765, c.reuse);
            EXPECT_FALSE(intruder.bound()) << host << ", " << c.name;
            EXPECT_EQ(intruder.error(), EADDRINUSE) << host << ", " << c.name;
        }
    }
    UDPEndpoint second("127.0.0.62");
    ASSERT_TRUE(second.start(8765));
    EXPECT_NE(second.port(), 8765);

    // The phones' datagrams still reach the endpoint alone.
    Inbox inbox;
    endpoint.setOnPacket(inbox.handler());
    UDPEndpoint phone("127.0.0.1");
    ASSERT_TRUE(phone.start(0));
    phone.send(numbered(6), "127.0.0.62", 8765);
    EXPECT_EQ(inbox.waitFor(1).size(), 1u);
}

TEST(UDPEndpoint, FailsWhenNothingCanBeBound)
{
    UDPEndpoint local("127.0.0.1");
    ASSERT_TRUE(local.start(0));
    const uint16_t port = local.port();

    // An address this host does not have: both binds fail.
    UDPEndpoint foreign("192.0.2.1");
    EXPECT_FALSE(foreign.start(8765));
    EXPECT_FALSE(foreign.isOpen());
    EXPECT_EQ(foreign.port(), 0);
    foreign.send(numbered(1), "127.0.0.1", port); // no socket: nothing happens
    EXPECT_FALSE(UDPEndpoint("not an address").start(0));
}

} // namespace
} // namespace quillon
