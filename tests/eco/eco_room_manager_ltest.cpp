/*
 * Runs three room engines against each other over real UDP sockets on loopback, with real clocks,
 * queues and timers. Each RoomPeer wires one engine to its socket: outgoing texts are encoded and
 * sent by a hook, and incoming datagrams are parsed on arrival and posted to the peer's main
 * queue, where the tick and the test's own operations run too. The fixture has A create a room and
 * B and C join it before each test. As results arrive asynchronously, the tests poll the engines'
 * states and the recorded events until they match or time runs out.
 */
#include "eco/eco_room_manager.h"

#include "eco/eco_room_values.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/eventually.h"
#include "wire/control_datagram.h"
#include "wire/phone_port.h"
#include "wire/udp_endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;

// One device: its own socket on 127.0.0.N:8765, its main queue (where room datagrams are
// handled, as the sync engine hands them over), the utility queue behind `later`, and the
// 100 ms tick.
class RoomPeer {
public:
    RoomPeer(const std::string& id, const std::string& ip)
        : m_endpoint(std::make_shared<UDPEndpoint>(ip))
        , m_dispatch(m_main)
    {
        EcoRoomManager::Hooks hooks;
        hooks.selfName = [id] { return "Peer " + id; };
        hooks.selfIp = [ip] { return std::optional<std::string>(ip); };
        hooks.enabled = [] { return true; };
        // Holds the endpoint weakly, so the engine does not keep the socket alive; a send after
        // the endpoint has gone does nothing.
        hooks.send = [endpoint = std::weak_ptr<UDPEndpoint>(m_endpoint)](ControlType kind, const std::string& host,
                                                                          uint16_t port, const std::string& text) {
            if (const auto open = endpoint.lock())
                open->send(ControlDatagram::encode(toByte(kind), text), host, port);
        };
        // Delayed work goes to the utility queue, not to the main queue that handles the
        // datagrams.
        hooks.later = [this](std::chrono::microseconds delay, Task task) { m_dispatch.utility().postAfter(delay, std::move(task)); };
        // The same bits on every call, so a run does not depend on chance here.
        hooks.randomBits = [] { return 123456789u; };
        hooks.announceTargets = [] { return std::vector<EcoRoomManager::Address> {}; };
        engine = EcoRoomManager::make(id, std::move(hooks), m_clock);
        // The lock is needed because heard() reads the events from the test's thread.
        engine->observe({}, [this](const EcoRoomEvent& event) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        });

        // A constructor cannot use ASSERT, so the result is kept for bound() and checked in
        // SetUp().
        m_started = m_endpoint->start(kPhonePort);
        m_endpoint->setOnPacket([this](std::span<const uint8_t> bytes, const std::string& host, uint16_t port) {
            const auto datagram = ControlDatagram::parse(bytes);
            if (!datagram)
                return;
            const auto type = static_cast<ControlType>(datagram->type);
            if (!EcoRoomManager::isRoomType(type))
                return;
            // The task holds its own reference to the engine and copies of the host and port, as
            // it runs after the packet callback has returned.
            m_main.post([engine = engine, type, host, port, text = datagram->text] {
                // Notes the sender's address as heard before its message is handled; an id still
                // heard at its address cannot be claimed from another.
                engine->touch(host);
                engine->handle(type, host, port, text);
            });
        });
        m_tick = m_main.startTimer(100ms, 100ms, 0us,
                                   [engine = engine, &clock = m_clock] { engine->tick(clock.uptimeUs()); });
    }

    ~RoomPeer()
    {
        // Socket and tick stop first, so that the empty sync below waits behind the last work
        // either of them queued.
        m_endpoint->stop();
        m_tick.reset();
        // A datagram handled now may still schedule on the utility queue, which goes before
        // the main queue: let the main queue finish first.
        m_main.sync([] {});
    }
    // The hooks and callbacks capture this, so a peer must stay where it was built.
    RoomPeer(const RoomPeer&) = delete;
    RoomPeer& operator=(const RoomPeer&) = delete;

    // The port has to be exactly kPhonePort, because the others join at a fixed address.
    bool bound() const { return m_started && m_endpoint->port() == kPhonePort; }

    // The owner's operations run on the main queue, as the models call them.
    template <typename Operation>
    void onMain(Operation operation)
    {
        // Waits for the operation to finish, so it may capture the test's locals by reference.
        m_main.sync([&] { operation(*engine); });
    }

    bool heard(EcoRoomEvent::Kind kind) const
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_events.begin(), m_events.end(), [&](const EcoRoomEvent& event) { return event.kind == kind; });
    }

    // The peer must be in a room. The ids are views into the local room, which outlives the call
    // that digests them.
    int64_t digest() const
    {
        const auto room = engine->state();
        std::vector<std::string_view> ids;
        for (const EcoRoomMember& member : room->members)
            ids.push_back(member.id);
        return EcoRoom::rosterDigest(std::move(ids));
    }

    std::shared_ptr<EcoRoomManager> engine;

private:
    // Declared so that the queues, whose work reaches everything above them, go first.
    SystemClock m_clock;
    mutable std::mutex m_mutex;
    std::vector<EcoRoomEvent> m_events;
    const std::shared_ptr<UDPEndpoint> m_endpoint;
    ThreadSerialQueue m_main { "room.main", QueuePriority::userInteractive };
    // Built from m_main, so it must be declared after it.
    LinuxDispatch m_dispatch;
    std::unique_ptr<RepeatingTimer> m_tick;
    bool m_started = false;
};

class EcoRoomLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(a.bound() && b.bound() && c.bound()) << "127.0.0.2-4:8765 must be free";
        a.onMain([](EcoRoomManager& engine) { ASSERT_TRUE(engine.create()); });
        const std::string code = a.engine->state()->code;
        for (RoomPeer* peer : { &b, &c })
            peer->onMain([&](EcoRoomManager& engine) { ASSERT_TRUE(engine.join(code, { { "127.0.0.2", 8765 } }, 'r')); });
        // Equal digests show that the rosters hold the same ids, which equal sizes alone would
        // not. digest() needs a room, so the checks for one come first.
        ASSERT_TRUE(test::eventually([&] {
            const auto roomB = b.engine->state();
            const auto roomC = c.engine->state();
            return roomB && roomB->joined && roomC && roomC->joined && a.engine->state()->members.size() == 3
                && roomB->members.size() == 3 && roomC->members.size() == 3 && b.digest() == a.digest()
                && c.digest() == a.digest();
        }, 30s)) << "B and C reach A's roster"; // seconds alone, far longer on a busy or sanitized build
    }

    // The order of the ids matters: once a900 has gone, b100 is the smallest and must become
    // leader.
    RoomPeer a { "a900", "127.0.0.2" };
    RoomPeer b { "b100", "127.0.0.3" };
    RoomPeer c { "c200", "127.0.0.4" };
};

TEST_F(EcoRoomLoopback, AQueueRequestReachesEveryMemberAndALeavingLeaderIsReplaced)
{
    // C is not the leader, so its request has to travel to A and come back to all as the new
    // queue.
    c.onMain([](EcoRoomManager& engine) { engine.requestQueueOp("xvdm", "c0ffee", 'a'); });
    const std::vector<EcoRoom::QueueItem> queued { { "xvdm", "c0ffee" } };
    EXPECT_TRUE(test::eventually([&] {
        return a.engine->state()->queue == queued && b.engine->state()->queue == queued
            && c.engine->state()->queue == queued;
    }));

    a.onMain([](EcoRoomManager& engine) { engine.leave(); });
    EXPECT_TRUE(test::eventually([&] {
        const auto roomB = b.engine->state();
        const auto roomC = c.engine->state();
        return roomB->leaderId == "b100" && roomC->leaderId == "b100" && roomB->members.size() == 2
            && roomC->members.size() == 2;
    })) << "both elect the smallest remaining id";
    // B must also see itself as the leader, not just agree on the id.
    EXPECT_TRUE(b.engine->state()->isLeader());
}

TEST_F(EcoRoomLoopback, AKickedMemberIsTold)
{
    a.onMain([](EcoRoomManager& engine) { engine.kick("c200"); });
    EXPECT_TRUE(test::eventually([&] { return c.heard(EcoRoomEvent::Kind::kicked); }));
    // Needs no wait, because the engine clears its state before it reports the kick.
    EXPECT_EQ(c.engine->state(), std::nullopt);
    // B learns of the removal from a datagram of its own, which may arrive later than C's.
    EXPECT_TRUE(test::eventually([&] { return b.engine->state()->members.size() == 2; }));
}

// A phone whose user tapped leave by mistake joins again a second later, from the same address.
// It gets the roster at once: a heartbeat could make it ask no sooner than 15 s after its join.
TEST_F(EcoRoomLoopback, AMemberBackASecondAfterLeavingHasTheRosterAtOnce)
{
    // Read before C leaves, since C needs the code to join again.
    const std::string code = a.engine->state()->code;
    c.onMain([](EcoRoomManager& engine) { engine.leave(); });
    // A must have handled the leave first, so that the join meets a room without C.
    ASSERT_TRUE(test::eventually([&] { return a.engine->state()->members.size() == 2; }));
    std::this_thread::sleep_for(1s);
    c.onMain([&](EcoRoomManager& engine) { ASSERT_TRUE(engine.join(code, { { "127.0.0.2", 8765 } }, 'r')); });
    // The limit of 12 s stays below the 15 s after which a heartbeat could trigger a resync, so
    // only the roster sent for the join itself can pass.
    EXPECT_TRUE(test::eventually([&] {
        const auto room = c.engine->state();
        return room && room->joined && room->members.size() == 3 && c.digest() == a.digest();
    }, 12s));
}

} // namespace
} // namespace quillon
