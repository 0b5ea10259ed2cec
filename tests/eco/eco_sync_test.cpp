/*
 * Drives an EcoSync and a real EcoRoomManager on one virtual clock, with both send hooks writing
 * to one list and a fake audio engine noting what it is asked for. A test usually introduces a
 * peer through a capability message, feeds datagrams in through handle(), noteTraffic() or
 * applyLegacy(), moves the time and then reads the list, the register store or the room state.
 * Timers advance in two ways: delayed tasks run while the virtual time advances, but periodic work
 * needs tick() to be called. The hooks read the fixture's switches at call time, so a test can
 * flip a feature halfway through. Many tests clear the list after the capability message, because
 * that message itself causes a reply and perhaps a pull.
 */
#include "eco/eco_sync.h"

#include "eco/eco_room_join.h"
#include "support/virtual_time.h"
#include "wire/eco_base36.h"
#include "wire/eco_caps.h"
#include "wire/phone_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSelf = "m000";
constexpr const char* kPhone = "10.0.0.2";
constexpr uint16_t kPhonePort = 50000;

// One outgoing datagram, stamped with the virtual uptime so that tests can check the spacing of
// sends as well as their order.
struct Sent {
    ControlType type;
    std::string host;
    uint16_t port;
    std::string text;
    int64_t atUs;
};

// Records what the sync engine asks of the audio side.
class FakeAudioEngine final : public EcoAudioEngine {
public:
    void applyConfig(bool clock, bool audioV2, int targetMs) override
    {
        // Both booleans print as 0 or 1 with nothing between them, clock first, so clock on,
        // audioV2 off and a target of 120 reads "10 120".
        configs.push_back(std::to_string(clock) + std::to_string(audioV2) + " " + std::to_string(targetMs));
    }
    void sendProbe(const std::string& host, uint16_t) override { probes.push_back(host); }
    std::string healthReport() const override { return health; }
    void markTimedPeer(const std::string& host, bool timed) override { marks.push_back(host + (timed ? "+" : "-")); }

    std::vector<std::string> configs;
    std::vector<std::string> probes;
    std::vector<std::string> marks;
    std::string health;
};

class EcoSyncTest : public ::testing::Test {
protected:
    // The room manager has to exist before the EcoSync, which receives it as its last argument.
    // Both get a copy of the same send lambda, so room messages and sync messages land in one list
    // in the order they were sent.
    EcoSyncTest()
    {
        const auto send = [this](ControlType type, const std::string& host, uint16_t port, const std::string& text) {
            sent.push_back({ type, host, port, text, time.uptimeUs() });
        };
        EcoRoomManager::Hooks roomHooks;
        roomHooks.selfName = [] { return std::string("Studio"); };
        roomHooks.selfIp = [] { return std::optional<std::string>("10.0.0.1"); };
        roomHooks.enabled = [this] { return roomEngineEnabled; };
        roomHooks.send = send;
        // Delayed room sends, such as the second copy of a welcome, become tasks on the virtual
        // queue and go out during a later advance().
        roomHooks.later = [this](std::chrono::microseconds delay, Task task) {
            time.utility().postAfter(delay, std::move(task));
        };
        // A constant in place of random bits keeps the runs repeatable.
        roomHooks.randomBits = [] { return 0x2345u; };
        roomHooks.announceTargets = [] { return std::vector<EcoAddress>(); };
        rooms = EcoRoomManager::make(kSelf, std::move(roomHooks), time);

        EcoSync::Hooks hooks;
        hooks.flags = [this] { return flags; };
        hooks.roomsOn = [this] { return roomsOn; };
        hooks.send = send;
        hooks.probeInterval = [this] { return probeInterval; };
        hooks.probeTargets = [this] {
            // Counts the calls so that a test can prove the target list was not even asked for.
            ++targetAsks;
            return probeTargets;
        };
        sync = std::make_unique<EcoSync>(kSelf, 'm', time, time, std::move(hooks), &engine, rooms);
    }

    // A capability message from `host` with `bits`.
    bool caps(const std::string& host, int64_t bits, bool reply = false, const std::string& id = "p001")
    {
        return sync->handle(ControlType::capabilities, host, kPhonePort, *Eco::Caps { 1, 'i', bits, id, reply }.encode());
    }
    // Returns copies in sending order, so a result taken earlier does not change when more is
    // sent.
    std::vector<Sent> sentOf(ControlType type) const
    {
        std::vector<Sent> of;
        for (const Sent& s : sent)
            if (s.type == type)
                of.push_back(s);
        return of;
    }
    void advance(std::chrono::microseconds d) { time.advance(d); }
    // A room led by this desktop with the phone as its member.
    void leadRoomWithPhone()
    {
        const auto room = rooms->create();
        ASSERT_TRUE(room);
        code = room->code;
        sync->handle(ControlType::roomJoin, kPhone, kPhonePort, joinText());
        ASSERT_EQ(rooms->state()->members.size(), 2u);
    }
    // The dereference needs a code that encodes, so a room must have been created and its code
    // stored first.
    std::string joinText() const { return *EcoRoom::Join { code, "p001", "Bob", 'r' }.encode(); }
    // A tick that runs when it is due.
    void tick() { sync->tick(time.uptimeUs()); }
    // Ticks every 100 ms for `d`, as the participant's timer does.
    void tickFor(std::chrono::microseconds d)
    {
        for (auto t = 0us; t < d; t += 100ms) {
            tick();
            advance(100ms);
        }
    }

    // Members are destroyed in reverse order, so the sync goes first, then the rooms, and the
    // engine, the list and the clock they use outlive them. New members that the hooks capture
    // belong above `rooms`.
    test::VirtualTime time;
    EcoSync::Flags flags { true, true, true };
    // This switch is read by the EcoSync and the next one by the room manager, so a test can turn
    // off either side alone.
    bool roomsOn = true;
    bool roomEngineEnabled = true;
    std::chrono::seconds probeInterval { 5 };
    std::vector<EcoAddress> probeTargets;
    int targetAsks = 0;
    FakeAudioEngine engine;
    std::vector<Sent> sent;
    std::shared_ptr<EcoRoomManager> rooms;
    std::string code;
    std::unique_ptr<EcoSync> sync;
};

// The return value tells whose type it is and not whether the content was any good: "x" is no
// valid message, yet the types in the first list are still claimed.
TEST_F(EcoSyncTest, OnlyItsOwnTypesAreTaken)
{
    for (ControlType type : { ControlType::capabilities, ControlType::stateRegister, ControlType::stateDigest,
                              ControlType::quality, ControlType::roomJoin, ControlType::roomWelcome,
                              ControlType::roomMember, ControlType::roomLeave, ControlType::roomAnnounce,
                              ControlType::roomQueueRequest, ControlType::roomQueueChunk })
        EXPECT_TRUE(sync->handle(type, kPhone, kPhonePort, "x")) << int(toByte(type));
    for (ControlType type : { ControlType::autoDj, ControlType::probe, ControlType::anchor, ControlType::title,
                              ControlType::hostInfo, static_cast<ControlType>(0x7F) })
        EXPECT_FALSE(sync->handle(type, kPhone, kPhonePort, "x")) << int(toByte(type));
}

// The offer at 0 s is answered, the one at 3 s is not, and the one at 5 s is answered again, which
// shows that the window closes at exactly 5 s.
TEST_F(EcoSyncTest, CapabilityOfferGetsOneReplyEveryFiveSeconds)
{
    caps(kPhone, 0x107);
    advance(3s);
    caps(kPhone, 0x107);
    caps(kPhone, 0x107, true); // a reply never gets a reply
    ASSERT_EQ(sentOf(ControlType::capabilities).size(), 1u);
    const auto reply = Eco::Caps::parse(sentOf(ControlType::capabilities)[0].text);
    ASSERT_TRUE(reply);
    // With every switch on the bits add up to 1 + 2 + 4 + 8 + 256 = 271. The reply flag is set,
    // which keeps the other side from answering in turn.
    EXPECT_EQ(*reply, (Eco::Caps { 1, 'm', 1 | 2 | 4 | 8 | 256, kSelf, true }));
    EXPECT_EQ(sentOf(ControlType::capabilities)[0].port, kPhonePort);
    advance(2s);
    caps(kPhone, 0x107);
    EXPECT_EQ(sentOf(ControlType::capabilities).size(), 2u);

    const auto peer = sync->peer(kPhone);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->id, "p001");
    EXPECT_EQ(peer->plat, 'i');
}

// A message bearing our own id, such as one that came back to its sender, leaves no peer, no mark
// and no reply behind.
TEST_F(EcoSyncTest, OwnIdChangesNothing)
{
    caps(kPhone, 0x107, false, kSelf);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(sync->peer(kPhone));
    EXPECT_TRUE(engine.marks.empty());
}

// The limit excludes its end: at 119 s the peer is live, at exactly 120 s it is gone.
TEST_F(EcoSyncTest, PeersStayLiveFor120Seconds)
{
    caps(kPhone, 4);
    advance(119s);
    EXPECT_TRUE(sync->peer(kPhone));
    EXPECT_EQ(sync->livePeers().size(), 1u);
    advance(1s);
    EXPECT_FALSE(sync->peer(kPhone));
    EXPECT_TRUE(sync->livePeers().empty());
}

// Bit 1 decides the mark. A peer without it is marked as not timed rather than passed over, so an
// earlier mark cannot linger.
TEST_F(EcoSyncTest, CapabilitiesMarkTimedAudioReceivers)
{
    caps(kPhone, 1);
    caps("10.0.0.3", 2);
    EXPECT_EQ(engine.marks, (std::vector<std::string> { "10.0.0.2+", "10.0.0.3-" }));
}

// Offers go out at 0 s and 30 s, while the traffic at 29 s is too early. Here the port is the one
// the traffic came from.
TEST_F(EcoSyncTest, OfferToEveryTrafficSourceAtMostEveryThirtySeconds)
{
    sync->noteTraffic(kPhone, 8765);
    advance(29s);
    sync->noteTraffic(kPhone, 8765);
    ASSERT_EQ(sentOf(ControlType::capabilities).size(), 1u);
    // An offer leaves the reply flag clear, because a message with the flag set would not be
    // answered.
    EXPECT_FALSE(Eco::Caps::parse(sent[0].text)->reply);
    advance(1s);
    sync->noteTraffic(kPhone, 8765);
    EXPECT_EQ(sentOf(ControlType::capabilities).size(), 2u);

    // With every feature off there is nothing to offer, even though 60 s have passed and the
    // interval would allow it.
    flags = {};
    roomsOn = false;
    advance(60s);
    sync->noteTraffic(kPhone, 8765);
    EXPECT_EQ(sentOf(ControlType::capabilities).size(), 2u);
}

// Everything up to the first advance happens at one instant. The capability message takes slot 1
// and versions 1 to 49 take slots 2 to 50, so version 50 is dropped. At 999 ms the window is still
// full; at 1 s it has room again.
TEST_F(EcoSyncTest, FiftyDatagramsPerSecondPerSender)
{
    caps(kPhone, 4);
    // Register versions count the datagrams that were acted on.
    for (int version = 1; version <= 50; ++version)
        sync->handle(ControlType::stateRegister, kPhone, kPhonePort, "fx|" + Eco::base36(version) + "|p001|v");
    EXPECT_EQ(sync->store().get("fx")->ver, 49); // the capability message took the first slot
    advance(999ms);
    // "1e" is 50 in base 36: 1 * 36 + 14.
    sync->handle(ControlType::stateRegister, kPhone, kPhonePort, "fx|1e|p001|v");
    EXPECT_EQ(sync->store().get("fx")->ver, 49);
    advance(1ms);
    sync->handle(ControlType::stateRegister, kPhone, kPhonePort, "fx|1e|p001|v");
    EXPECT_EQ(sync->store().get("fx")->ver, 50);
}

// Each step removes one condition and leaves the others in place: first the peer lacks bit 4, then
// the writer is our own id, then the peer has expired, and last our own state switch is off.
TEST_F(EcoSyncTest, RegistersOnlyFromLiveStatePeersAndNotOurOwn)
{
    caps(kPhone, 2); // no state bit
    sync->handle(ControlType::stateRegister, kPhone, kPhonePort, "fx|1|p001|a");
    EXPECT_FALSE(sync->store().get("fx"));

    // A later capability message replaces the peer's bits at once, without waiting for the old
    // entry to expire.
    caps(kPhone, 4);
    sync->handle(ControlType::stateRegister, kPhone, kPhonePort, std::string("fx|1|") + kSelf + "|a");
    EXPECT_FALSE(sync->store().get("fx"));
    sync->handle(ControlType::stateRegister, kPhone, kPhonePort, "fx|1|p001|a");
    EXPECT_EQ(sync->store().value("fx"), "a");

    advance(121s);
    sync->handle(ControlType::stateRegister, kPhone, kPhonePort, "fx|2|p001|b");
    EXPECT_EQ(sync->store().value("fx"), "a");

    // Makes the phone live again, so that the switch alone can be the reason the next register is
    // refused.
    caps(kPhone, 4);
    flags.state = false;
    sync->handle(ControlType::stateRegister, kPhone, kPhonePort, "fx|2|p001|b");
    EXPECT_EQ(sync->store().value("fx"), "a");
}

// The pull sent on first contact starts the 5 s window, and a pull caused by a differing digest
// falls under the same window.
TEST_F(EcoSyncTest, NewStatePeerIsPulledOnceWithinFiveSeconds)
{
    caps(kPhone, 4);
    ASSERT_EQ(sentOf(ControlType::stateDigest).size(), 1u);
    EXPECT_EQ(sentOf(ControlType::stateDigest)[0].text, "r|*");
    // A differing digest within the 5 s asks for nothing more.
    sync->handle(ControlType::stateDigest, kPhone, kPhonePort, "d|abc|1");
    EXPECT_EQ(sentOf(ControlType::stateDigest).size(), 1u);
    advance(5s);
    sync->handle(ControlType::stateDigest, kPhone, kPhonePort, "d|abc|1");
    EXPECT_EQ(sentOf(ControlType::stateDigest).size(), 2u);
    // An equal digest asks for nothing, whatever its count says.
    advance(5s);
    // "d|0|0" is what an empty store gossips, so 0 equals our hash here. The 5 s have passed
    // again, which means the equal hash and not the window is what keeps the pull back.
    sync->handle(ControlType::stateDigest, kPhone, kPhonePort, "d|0|7");
    EXPECT_EQ(sentOf(ControlType::stateDigest).size(), 2u);
}

// The first "r|*" queues three registers, the second is refused because it follows too soon, and
// the two named pulls add one each: 3 + 0 + 1 + 1 = 5. They leave 20 ms apart, at 0, 20, 40, 60
// and 80 ms.
TEST_F(EcoSyncTest, DumpsArePacedAndFullDumpsLimitedPerPeer)
{
    caps(kPhone, 4);
    sync->store().merge({ "dj", 1, "aa00", "order" });
    sync->store().merge({ "fx", 3, "aa00", "hall" });
    sync->store().merge({ "zz", 1, "aa00", "~" });
    // Drops the reply and the pull caused by the capability message, so that only the dump is
    // looked at.
    sent.clear();
    const int64_t start = time.uptimeUs();

    sync->handle(ControlType::stateDigest, kPhone, kPhonePort, "r|*");
    sync->handle(ControlType::stateDigest, kPhone, kPhonePort, "r|*");
    sync->handle(ControlType::stateDigest, kPhone, kPhonePort, "r|fx");
    sync->handle(ControlType::stateDigest, kPhone, kPhonePort, "r|fx");
    advance(1s);
    const auto registers = sentOf(ControlType::stateRegister);
    ASSERT_EQ(registers.size(), 5u);
    const char* texts[] = { "dj|1|aa00|order", "fx|3|aa00|hall", "zz|1|aa00|~", "fx|3|aa00|hall", "fx|3|aa00|hall" };
    for (size_t i = 0; i < registers.size(); ++i) {
        EXPECT_EQ(registers[i].text, texts[i]);
        EXPECT_EQ(registers[i].atUs - start, int64_t(i) * 20'000);
        EXPECT_EQ(registers[i].port, kPhonePort);
    }
}

// The value limit counts characters and the datagram limit counts bytes: 36 characters are
// accepted as a value but take 72 bytes. The eq register therefore uses up the slot at 0 ms
// without a send, and fx follows at 20 ms.
TEST_F(EcoSyncTest, RegisterTooLongToSendStillTakesItsSlot)
{
    caps(kPhone, 4);
    // 36 two-byte characters: a valid value, but the register text passes 60 bytes.
    std::string wide;
    for (int i = 0; i < 36; ++i)
        wide += "\u00e9";
    // Comes from another address than the phone, because legacy messages from a state peer are
    // ignored.
    sync->applyLegacy(ControlType::eqValue, "10.0.0.9", wide);
    sync->store().merge({ "fx", 1, "aa00", "a" });
    ASSERT_EQ(sync->store().registers().size(), 2u);
    sent.clear();
    const int64_t start = time.uptimeUs();
    sync->handle(ControlType::stateDigest, kPhone, kPhonePort, "r|eq,fx");
    advance(1s);
    const auto registers = sentOf(ControlType::stateRegister);
    ASSERT_EQ(registers.size(), 1u);
    EXPECT_EQ(registers[0].text, "fx|1|aa00|a");
    EXPECT_EQ(registers[0].atUs - start, 20'000);
}

// With the capability message the 49 pulls just fit into the 50 datagrams a second, so the rate
// limit lets them all through and the bound on queued sends has to hold. Ten seconds at 20 ms a
// send leave room for about 500, so the count does not come from stopping too soon.
TEST_F(EcoSyncTest, NamedPullFloodIsBoundedPerPeer)
{
    caps(kPhone, 4);
    sync->store().merge({ "fx", 1, "aa00", "a" });
    sent.clear();
    // 49 pulls of 19 keys each within a second would queue 931 sends at 50 a second.
    const std::string pull = "r|fx,fx,fx,fx,fx,fx,fx,fx,fx,fx,fx,fx,fx,fx,fx,fx,fx,fx,fx";
    for (int i = 0; i < 49; ++i)
        sync->handle(ControlType::stateDigest, kPhone, kPhonePort, pull);
    advance(10s);
    EXPECT_EQ(sentOf(ControlType::stateRegister).size(), EcoStateStore::kMaxKeys);
}

// A legacy message carries neither version nor writer, so the store's side is made up here: the
// version goes up by one when the text changes, and the writer is a valid id that stays the same
// for one address.
TEST_F(EcoSyncTest, LegacyMessagesSetRegisters)
{
    sync->applyLegacy(ControlType::autoDj, kPhone, "shuffle");
    const auto first = sync->store().get("dj");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ver, 1);
    EXPECT_EQ(first->value, "shuffle");
    EXPECT_TRUE(Eco::isId(first->writer));

    sync->applyLegacy(ControlType::autoDj, kPhone, "shuffle"); // same text: nothing
    EXPECT_EQ(sync->store().get("dj")->ver, 1);
    sync->applyLegacy(ControlType::autoDj, kPhone, "order");
    EXPECT_EQ(sync->store().get("dj")->ver, 2);
    EXPECT_EQ(sync->store().get("dj")->writer, first->writer); // the same address writes as the same id

    sync->applyLegacy(ControlType::fxValue, kPhone, "Hall");
    sync->applyLegacy(ControlType::eqValue, kPhone, "0,1,2,3,4");
    EXPECT_EQ(sync->store().value("fx"), "Hall");
    EXPECT_EQ(sync->store().value("eq"), "0,1,2,3,4");

    // Refused are an empty text, one containing the "|" that separates register fields, and one of
    // 37 characters, one over the limit.
    for (const std::string& refused : { std::string(), std::string("a|b"), std::string(37, 'x') }) {
        sync->applyLegacy(ControlType::fxValue, kPhone, refused);
        EXPECT_EQ(sync->store().value("fx"), "Hall") << refused;
    }
    sync->applyLegacy(ControlType::title, kPhone, "song"); // not a legacy type
    // The three are dj, fx and eq; the title added none.
    EXPECT_EQ(sync->store().registers().size(), 3u);
}

// The phone is refused because it can send registers itself. The second host is no peer at all, so
// there the state switch is the reason.
TEST_F(EcoSyncTest, LegacyMessagesIgnoredFromStatePeersOrWithStateOff)
{
    caps(kPhone, 4);
    sync->applyLegacy(ControlType::autoDj, kPhone, "shuffle");
    flags.state = false;
    sync->applyLegacy(ControlType::autoDj, "10.0.0.3", "shuffle");
    EXPECT_FALSE(sync->store().get("dj"));
}

// Rooms need the capability exchange too, so it runs while at least one feature is on. With rooms
// off as well the message is still claimed, but no peer is recorded and it gets no further.
TEST_F(EcoSyncTest, WithOnlyRoomsCapabilitiesAreStillAnswered)
{
    flags = {};
    caps(kPhone, 8);
    EXPECT_TRUE(sync->peer(kPhone));
    ASSERT_EQ(sentOf(ControlType::capabilities).size(), 1u);
    EXPECT_EQ(Eco::Caps::parse(sent[0].text)->caps, 8);
    EXPECT_TRUE(sync->handle(ControlType::quality, kPhone, kPhonePort, "1|2|3|4|0|0"));

    roomsOn = false;
    EXPECT_TRUE(sync->handle(ControlType::capabilities, "10.0.0.3", kPhonePort, "1|i|8|p002"));
    EXPECT_FALSE(sync->peer("10.0.0.3"));
}

TEST_F(EcoSyncTest, RoomDatagramsReachTheRoomEngine)
{
    leadRoomWithPhone();
    const auto welcomes = sentOf(ControlType::roomWelcome);
    // One welcome so far, because no time has passed and its second copy is still waiting on the
    // queue.
    ASSERT_EQ(welcomes.size(), 1u);
    EXPECT_EQ(welcomes[0].host, kPhone);
    EXPECT_EQ(welcomes[0].port, kPhonePort);
}

// Either switch alone is enough to stop a join. No tick runs in between, so the room stays and
// state() can be dereferenced in both rounds.
TEST_F(EcoSyncTest, RoomDatagramsAreTakenButLeftAloneWhileRoomsAreOff)
{
    ASSERT_TRUE(rooms->create());
    struct Case {
        bool roomsOn;
        bool engineEnabled;
    };
    for (const Case c : { Case { false, true }, Case { true, false } }) {
        roomsOn = c.roomsOn;
        roomEngineEnabled = c.engineEnabled;
        code = rooms->state()->code;
        EXPECT_TRUE(sync->handle(ControlType::roomJoin, kPhone, kPhonePort, joinText()));
        EXPECT_EQ(rooms->state()->members.size(), 1u);
        EXPECT_TRUE(sentOf(ControlType::roomWelcome).empty());
    }
}

// The join and 49 unreadable digests fill the 50 slots, since a datagram counts whatever its
// content. The next join is dropped and brings no welcome.
TEST_F(EcoSyncTest, RoomDatagramsShareTheSendersRateLimit)
{
    leadRoomWithPhone(); // the join took the first slot
    for (int i = 0; i < 49; ++i)
        sync->handle(ControlType::stateDigest, kPhone, kPhonePort, "x");
    sync->handle(ControlType::roomJoin, kPhone, kPhonePort, joinText());
    EXPECT_EQ(sentOf(ControlType::roomWelcome).size(), 1u);
    advance(1s); // the welcome's second copy goes out meanwhile
    // Counted after the advance, so that the delayed second copy is not taken for an answer to the
    // last join. A phone that is already a member is welcomed again.
    const size_t welcomes = sentOf(ControlType::roomWelcome).size();
    sync->handle(ControlType::roomJoin, kPhone, kPhonePort, joinText());
    EXPECT_EQ(sentOf(ControlType::roomWelcome).size(), welcomes + 1);
}

// At 130 s the join is too old to keep the phone in, but the traffic is 30 s old and does. At 221
// s the last traffic is 121 s old and the tick removes the phone, leaving the desktop.
TEST_F(EcoSyncTest, TrafficKeepsARoomMemberAlive)
{
    leadRoomWithPhone();
    advance(100s);
    sync->noteTraffic(kPhone, kPhonePort);
    advance(30s);
    tick();
    EXPECT_EQ(rooms->state()->members.size(), 2u);
    advance(91s);
    tick();
    EXPECT_EQ(rooms->state()->members.size(), 1u);
}

// The ticks run from 0 to 9.9 s, so digests go out at 0 s and 5 s and the one due at 10 s falls
// outside. An empty store gives hash 0 and count 0.
TEST_F(EcoSyncTest, GossipOnTheFirstTickThenEveryFiveSeconds)
{
    caps(kPhone, 4);
    caps("10.0.0.3", 2); // keeps no registers: no digest
    sent.clear();
    tickFor(10s);
    const auto digests = sentOf(ControlType::stateDigest);
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests[0].text, "d|0|0");
    EXPECT_EQ(digests[0].host, kPhone);
    EXPECT_EQ(digests[0].port, kPhonePort);
    EXPECT_EQ(digests[1].atUs - digests[0].atUs, 5'000'000);
}

// A peer is probed only if it has bit 2, so the second target gets nothing although it is live and
// on the list. Turning the clock switch off stops the probes to the first as well.
TEST_F(EcoSyncTest, ProbesEightFastThenEveryProbePeriod)
{
    probeTargets = { { kPhone, 8765 }, { "10.0.0.3", 8765 } };
    caps(kPhone, 2);
    caps("10.0.0.3", 4); // does not answer probes
    tickFor(10s);
    ASSERT_EQ(engine.probes.size(), 9u); // 8 fast ones, then one 5 s after the eighth
    EXPECT_EQ(engine.probes[0], kPhone);

    flags.clock = false;
    tickFor(10s);
    EXPECT_EQ(engine.probes.size(), 9u);
}

// Building the target list may cost something on each tick, so it is put off until a peer exists.
// Two seconds are enough for the eight fast probes and a first quality report.
TEST_F(EcoSyncTest, TicksWithoutPeersAskForNoProbeTargets)
{
    probeTargets = { { kPhone, 8765 } };
    tickFor(5s);
    EXPECT_EQ(targetAsks, 0);
    EXPECT_TRUE(engine.probes.empty());

    caps(kPhone, 2 | 256);
    engine.health = "10.0.0.2:12500:3:15:60:-200:1:4";
    tickFor(2s);
    EXPECT_GT(targetAsks, 0);
    EXPECT_EQ(engine.probes.size(), 8u);
    EXPECT_FALSE(sentOf(ControlType::quality).empty());
}

// A report needs bit 256 and a health entry for that host. The second host has an entry but not
// the bit, and the third has neither. The reading 12500 is sent as 12, with the fraction cut off.
TEST_F(EcoSyncTest, QualityReportsEveryTwoSecondsToPeersThatWantThem)
{
    probeTargets = { { kPhone, 8765 }, { "10.0.0.3", 8765 }, { "10.0.0.4", 8765 } };
    engine.health = "10.0.0.2:12500:3:15:60:-200:1:4;10.0.0.3:1000:0:0:40:0:0:0";
    caps(kPhone, 256);
    caps("10.0.0.3", 2); // no quality bit
    tickFor(4s);
    const auto reports = sentOf(ControlType::quality);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].text, "12|3|1|60|0|0");
    EXPECT_EQ(reports[0].host, kPhone);
    // Reports go to the port in the target list, not to port 50000 from which the capability
    // message came.
    EXPECT_EQ(reports[0].port, 8765);
}

// The first tick applies the switches and the second finds them unchanged. A forced apply is
// passed on even without a change, which makes the third entry.
TEST_F(EcoSyncTest, FeatureSwitchesReachTheAudioEngineWhenTheyChange)
{
    tick();
    tick();
    EXPECT_EQ(engine.configs, std::vector<std::string> { "11 120" });
    flags.audioV2 = false;
    tick();
    EXPECT_EQ(engine.configs.back(), "10 120");
    sync->applyFlags(true);
    EXPECT_EQ(engine.configs.size(), 3u);
}

// Clearing the list stands for an engine that has lost its marks. The forced apply sends them
// again from the stored peers, without waiting for new capability messages.
TEST_F(EcoSyncTest, ForcedApplyRenewsTheMarksOfLivePeers)
{
    caps(kPhone, 1);
    caps("10.0.0.3", 2);
    engine.marks.clear();
    sync->applyFlags(true);
    EXPECT_EQ(engine.marks, (std::vector<std::string> { "10.0.0.2+", "10.0.0.3-" }));
}

// Fault: the room engine was ticked only while rooms were on, so turning them off never let it
// end its room, and the desktop still believed it led when they came back.
TEST_F(EcoSyncTest, SwitchingEverythingOffEndsTheRoomAtTheNextTick)
{
    leadRoomWithPhone();
    flags = {};
    roomsOn = false;
    roomEngineEnabled = false;
    tick();
    EXPECT_FALSE(rooms->state());
    roomsOn = true;
    roomEngineEnabled = true;
    EXPECT_TRUE(rooms->create()); // a new room, not the old one still led
}

// Fault: the per-address tables were never pruned, so spoofed sources grew them without bound.
TEST_F(EcoSyncTest, SpoofedSourcesAreForgottenOnceTheirWindowsPass)
{
    probeTargets.clear();
    for (int i = 0; i < 1000; ++i) {
        const std::string host = "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        sync->noteTraffic(host, 8765);
        caps(host, 1 | 2 | 4);
        sync->handle(ControlType::stateDigest, host, kPhonePort, "r|*");
    }
    probeTargets = { { "10.1.0.1", 8765 } };
    tick();
    EXPECT_GE(sync->addressEntries(), 6000u);
    engine.marks.clear();

    tickFor(125s);
    tick();
    // Only the rate windows of the last second may remain, and none is that young.
    EXPECT_LT(sync->addressEntries(), 100u);
    EXPECT_TRUE(sync->livePeers().empty());
    // An expired peer that was marked as timed has its mark taken back exactly once, not on every
    // tick after that.
    EXPECT_EQ(std::count(engine.marks.begin(), engine.marks.end(), "10.1.0.7-"), 1);
}

// Pacing has to follow the uptime. By the wall clock the second call comes 3570 s before the first
// (3600 + 30 - 7200), and the offer would be held back; by the uptime 30 s have passed and it goes
// out.
TEST_F(EcoSyncTest, WallClockStepsDoNotBlockPacing)
{
    sync->noteTraffic(kPhone, 8765);
    time.setWall(time.now() + 3600);
    advance(30s);
    time.setWall(time.now() - 7200);
    sync->noteTraffic(kPhone, 8765);
    EXPECT_EQ(sentOf(ControlType::capabilities).size(), 2u);
}

} // namespace
} // namespace quillon
