#include "eco/mac_eco.h"

#include "eco/eco_room_values.h"
#include "eco/parse_health_report.h"
#include "support/fixed_host_info.h"
#include "support/jittery_timers.h"
#include "support/memory_settings_store.h"
#include "support/virtual_time.h"
#include "wire/control_datagram.h"
#include "wire/eco_anchor.h"
#include "wire/eco_base36.h"
#include "wire/eco_caps.h"
#include "wire/eco_probe_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPhone = "10.0.0.2";

struct Datagram {
    ControlType type;
    std::string text;
    std::string host;
    uint16_t port;
    int64_t atUs; // uptime when sent
};

class MacEcoTest : public ::testing::Test {
protected:
    MacEcoTest() { settings.setText("eco_flags", "all"); }

    // Built on first use, so that a test can arrange settings and host facts first.
    MacEco& eco()
    {
        if (!m_eco) {
            MacEco::Services services { [this](std::span<const uint8_t> bytes, const std::string& host,
                                               uint16_t port) { record(bytes, host, port); },
                                        receiver, streamer, settings, hostInfo, time, *dispatch,
                                        [this] { return randomValue; } };
            m_eco = std::make_shared<MacEco>(std::move(services), 'm');
        }
        return *m_eco;
    }
    void record(std::span<const uint8_t> bytes, const std::string& host, uint16_t port)
    {
        datagrams.push_back({ bytes.begin(), bytes.end() });
        hosts.push_back(host + ":" + std::to_string(port));
        sentAtUs.push_back(time.uptimeUs());
    }
    std::vector<Datagram> sentControl()
    {
        std::vector<Datagram> sent;
        for (size_t i = 0; i < datagrams.size(); ++i) {
            if (const auto control = ControlDatagram::parse(datagrams[i])) {
                const size_t colon = hosts[i].find(':');
                sent.push_back({ static_cast<ControlType>(control->type), control->text, hosts[i].substr(0, colon),
                                 static_cast<uint16_t>(std::stoi(hosts[i].substr(colon + 1))), sentAtUs[i] });
            }
        }
        return sent;
    }
    std::vector<Datagram> sentOf(ControlType type)
    {
        std::vector<Datagram> of;
        for (Datagram& d : sentControl())
            if (d.type == type)
                of.push_back(std::move(d));
        return of;
    }
    bool timing(ControlType type, const std::string& text, int64_t arrivalUs = 0)
    {
        return eco().handleTimingMessage(type, text, kPhone, 50000, arrivalUs ? arrivalUs : time.uptimeUs());
    }
    // Probe handling on and one probe sent to the phone (a peer when `asPeer`); its send time.
    int64_t probePhone(bool asPeer = true)
    {
        if (asPeer)
            receiver.accept(kPhone, "Bob", "");
        eco().applyConfig(true, false, 120);
        const int64_t t1 = time.uptimeUs();
        eco().sendProbe(kPhone, 8765);
        return t1;
    }
    // The phone's reply to probe `n` sent at t1: its clock runs 5 ms ahead, the path takes 1 ms.
    std::string replyTo(int64_t n, int64_t t1) { return *Eco::encodeIntQuad({ n, t1, t1 + 6000, t1 + 6100 }); }
    size_t clockSamples()
    {
        size_t samples = 0;
        receiver.withPeer(kPhone, [&](RxPeer& peer) { samples = peer.clock.recent.size(); });
        return samples;
    }
    std::optional<Eco::Anchor> anchorOf(const std::string& host)
    {
        std::optional<Eco::Anchor> anchor;
        receiver.withPeer(host, [&](RxPeer& peer) { anchor = peer.anchor; });
        return anchor;
    }

    // Ten idle seconds, then `turnUp` between two points of the schedule: `first` goes out at
    // the next point, and the tick keeps the full pace. `beforeStart` runs just before the start.
    void expectIdlePaceUntil(const std::function<void()>& turnUp, ControlType first,
                             const std::function<void()>& beforeStart = [] {})
    {
        test::JitteryTimers counted(time, {});
        dispatch = &counted;
        eco().setKnownHosts([] { return std::vector<std::string> { "10.0.0.7" }; });
        beforeStart();
        eco().startTicking();
        time.advance(10s);
        EXPECT_LE(counted.fired(), 11u);
        EXPECT_EQ(sentOf(ControlType::capabilities).size(), 1u) << "the hosts are still refreshed and offered to";

        time.advance(450ms);
        const size_t fired = counted.fired();
        const int64_t turnedUpUs = time.uptimeUs();
        turnUp();
        time.advance(1s);
        const auto sent = sentOf(first);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front().atUs, turnedUpUs + 50'000) << "at the next 100 ms point";
        EXPECT_GE(counted.fired() - fired, 10u) << "ten a second again";
        m_eco.reset(); // before the timers' queue goes
    }

    test::VirtualTime time;
    test::MemorySettingsStore settings;
    test::FixedHostInfo hostInfo;
    MacReceiver receiver { time };
    AudioStreamer streamer { [](std::span<const uint8_t>, const std::string&, uint16_t) {}, time, time };
    uint32_t randomValue = 0x2345;
    Dispatch* dispatch = &time; // the participant's queues and timers
    std::vector<std::vector<uint8_t>> datagrams;
    std::vector<std::string> hosts;
    std::vector<int64_t> sentAtUs; // of the participant's own sends

private:
    std::shared_ptr<MacEco> m_eco;
};

TEST_F(MacEcoTest, DeviceIdIsStoredOnceAndKeptWhenValid)
{
    struct Case {
        std::optional<std::string> stored;
        std::string expected;
    };
    const Case cases[] = {
        { std::nullopt, "06yt" }, // 0x2345 in base-36, padded
        { "AB12", "06yt" },       // upper case is no id
        { "0a1z", "0a1z" },
        { "12345", "06yt" },
    };
    for (const Case& c : cases) {
        test::MemorySettingsStore store;
        if (c.stored)
            store.setText("eco_device_id", *c.stored);
        MacEco fresh({ {}, receiver, streamer, store, hostInfo, time, time, [this] { return randomValue; } }, 'm');
        EXPECT_EQ(fresh.deviceId(), c.expected);
        EXPECT_EQ(store.text("eco_device_id"), c.expected);
    }
    randomValue = 0xFFFFFFFF; // only 20 bits are used
    EXPECT_EQ(eco().deviceId(), Eco::base36(0xFFFFF));
}

TEST_F(MacEcoTest, LocalAddressPrefersTheDefaultRouteInterface)
{
    using Entry = HostInfo::InterfaceAddress;
    struct Case {
        std::vector<Entry> addresses;
        std::optional<std::string> defaultInterface;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { { { "eth1", "10.0.0.5" }, { "wlan0", "192.168.1.20" } }, "wlan0", "192.168.1.20" },
        { { { "eth1", "10.0.0.5" }, { "wlan0", "192.168.1.20" } }, std::nullopt, "10.0.0.5" },
        { { { "eth1", "10.0.0.5" }, { "wlan0", "192.168.1.20" } }, "tun0", "10.0.0.5" },
        { { { "wlan0", "192.168.1.20" }, { "wlan0", "192.168.1.21" } }, "wlan0", "192.168.1.21" },
        { { { "lo", "127.0.0.1" }, { "eth0", "169.254.3.4" } }, "eth0", std::nullopt },
        { {}, "eth0", std::nullopt },
    };
    for (const Case& c : cases) {
        hostInfo.addresses = c.addresses;
        hostInfo.defaultInterface = c.defaultInterface;
        EXPECT_EQ(MacEco::localIPv4(hostInfo), c.expected);
    }
}

TEST_F(MacEcoTest, NameIsTheComputerNameOrMac)
{
    EXPECT_EQ(MacEco::macName(hostInfo), "Studio");
    hostInfo.setName("");
    EXPECT_EQ(MacEco::macName(hostInfo), "Mac");
}

TEST_F(MacEcoTest, TimingMessagesAreTakenWhateverTheSwitches)
{
    settings.setText("eco_flags", "");
    for (ControlType type : { ControlType::probe, ControlType::probeReply, ControlType::anchor })
        EXPECT_TRUE(timing(type, "x"));
    for (ControlType type : { ControlType::capabilities, ControlType::autoDj, ControlType::stateRegister })
        EXPECT_FALSE(timing(type, "x"));
}

TEST_F(MacEcoTest, OnlyRoomsSwallowsTimingMessages)
{
    settings.setText("eco_flags", "rooms");
    receiver.accept(kPhone, "Bob", "");
    eco().applyConfig(true, false, 120); // even with probe handling on
    EXPECT_TRUE(timing(ControlType::probe, "1|2"));
    EXPECT_TRUE(timing(ControlType::anchor, *Eco::Anchor { "1", 0, 100, "o48m10" }.encode()));
    EXPECT_TRUE(sentControl().empty());
    EXPECT_FALSE(anchorOf(kPhone));
}

TEST_F(MacEcoTest, StateWithoutClockTakesAnchorsButAnswersNoProbes)
{
    settings.setText("eco_flags", "state");
    receiver.accept(kPhone, "Bob", "");
    eco().applyConfig(false, false, 120);
    const Eco::Anchor anchor { "1", 0, 100, "o48m10" };
    EXPECT_TRUE(timing(ControlType::anchor, *anchor.encode()));
    EXPECT_EQ(anchorOf(kPhone), anchor);
    EXPECT_TRUE(timing(ControlType::anchor, "broken"));
    EXPECT_EQ(anchorOf(kPhone), anchor);
    EXPECT_TRUE(timing(ControlType::probe, "1|2"));
    EXPECT_TRUE(sentControl().empty());
}

TEST_F(MacEcoTest, ProbesAreAnsweredWithArrivalAndReplyTimes)
{
    eco().applyConfig(true, false, 120);
    const int64_t arrival = time.uptimeUs() - 300;
    EXPECT_TRUE(timing(ControlType::probe, "5|a", arrival));
    const auto replies = sentOf(ControlType::probeReply);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].host, kPhone);
    EXPECT_EQ(replies[0].port, 50000);
    EXPECT_EQ(Eco::parseIntQuad(replies[0].text), (std::array<int64_t, 4> { 5, 10, arrival, time.uptimeUs() }));
    EXPECT_TRUE(timing(ControlType::probe, "5|A"));
    EXPECT_EQ(sentOf(ControlType::probeReply).size(), 1u);
}

TEST_F(MacEcoTest, ProbeRepliesFeedTheClockOnce)
{
    const int64_t t1 = probePhone();
    const auto probes = sentOf(ControlType::probe);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].text, "1|" + Eco::base36(t1));
    EXPECT_EQ(probes[0].port, 8765);

    time.advance(1ms);
    timing(ControlType::probeReply, replyTo(1, t1));
    EXPECT_EQ(clockSamples(), 1u);
    timing(ControlType::probeReply, replyTo(1, t1)); // a repeat finds no entry
    EXPECT_EQ(clockSamples(), 1u);
    timing(ControlType::probeReply, replyTo(2, t1)); // a number never sent
    timing(ControlType::probeReply, "garbage");
    EXPECT_EQ(clockSamples(), 1u);
}

TEST_F(MacEcoTest, ReplyAfterEightNewerProbesIsDropped)
{
    const int64_t t1 = probePhone();
    for (int i = 0; i < 8; ++i) {
        time.advance(100ms);
        eco().sendProbe(kPhone, 8765);
    }
    timing(ControlType::probeReply, replyTo(1, t1));
    EXPECT_EQ(clockSamples(), 0u);
    EXPECT_EQ(sentOf(ControlType::probe).back().text.substr(0, 2), "9|");
}

TEST_F(MacEcoTest, ReplyWithoutPeerIsConsumedAndItsProbeForgotten)
{
    const int64_t t1 = probePhone(false);
    EXPECT_TRUE(timing(ControlType::probeReply, replyTo(1, t1)));
    receiver.accept(kPhone, "Bob", "");
    timing(ControlType::probeReply, replyTo(1, t1));
    EXPECT_EQ(clockSamples(), 0u);
}

TEST_F(MacEcoTest, RepliesAreIgnoredWhileProbeHandlingIsOff)
{
    const int64_t t1 = probePhone();
    eco().applyConfig(false, false, 120);
    timing(ControlType::probeReply, replyTo(1, t1));
    EXPECT_EQ(clockSamples(), 0u);
}

TEST_F(MacEcoTest, TargetLatencyIsClampedIntoTheSender)
{
    for (const auto& [asked, expectedMs] : { std::pair { 10, 40 }, std::pair { 1000, 400 }, std::pair { 120, 120 } }) {
        std::vector<std::string> anchors;
        AudioStreamer sender(
            [&](std::span<const uint8_t> bytes, const std::string&, uint16_t) {
                if (const auto control = ControlDatagram::parse(bytes))
                    anchors.push_back(control->text);
            },
            time, time);
        MacEco participant({ {}, receiver, sender, settings, hostInfo, time, time, {} }, 'm');
        participant.applyConfig(true, true, asked);
        participant.markTimedPeer(kPhone, true);
        sender.setTargets({ { kPhone, 8765 } });
        sender.pushSystem(std::vector<float>(4800, 0.1f));
        sender.start();
        time.advance(30ms);
        const int64_t firstFrameUs = time.uptimeUs();
        sender.stop();
        ASSERT_FALSE(anchors.empty());
        EXPECT_EQ(Eco::Anchor::parse(anchors[0])->t0 - firstFrameUs, expectedMs * 1000) << asked;
    }
}

TEST_F(MacEcoTest, TimedModeOffReturnsPeersToAdaptivePlayOut)
{
    receiver.accept(kPhone, "Bob", "");
    receiver.withPeer(kPhone, [](RxPeer& peer) {
        peer.jb.setTimedRatio(1.001);
        peer.errInit = true;
        peer.pi.integral = 3;
    });
    eco().applyConfig(true, false, 120);
    receiver.withPeer(kPhone, [](RxPeer& peer) {
        EXPECT_FALSE(peer.jb.timedRatio());
        EXPECT_FALSE(peer.errInit);
        EXPECT_EQ(peer.pi.integral, 0);
        EXPECT_EQ(peer.pi.ratio, 1);
    });
}

TEST_F(MacEcoTest, TickRefreshesHostsEverySecondAndForcesTheSwitchesEveryTwo)
{
    eco().setKnownHosts([] { return std::vector<std::string> { "10.0.0.7", "10.0.0.8" }; });
    eco().startTicking();
    ASSERT_TRUE(eco().rooms()->create());
    time.advance(900ms);
    EXPECT_TRUE(sentControl().empty()); // no hosts before the tenth tick: the first announcement reached nobody
    time.advance(100ms);
    const auto offers = sentOf(ControlType::capabilities);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].host, "10.0.0.7");
    EXPECT_EQ(offers[0].port, 8765);
    const auto caps = Eco::Caps::parse(offers[0].text);
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->plat, 'm');
    EXPECT_EQ(caps->id, eco().deviceId());

    time.advance(14200ms); // the next announcement, 15 s after the first, goes to the hosts
    const auto announcements = sentOf(ControlType::roomAnnounce);
    ASSERT_EQ(announcements.size(), 2u);
    EXPECT_EQ(announcements[1].host, "10.0.0.8");
    EXPECT_EQ(announcements[1].port, 8765);
}

TEST_F(MacEcoTest, TwentiethTickForcesTheSwitchesIntoTheAudioEngine)
{
    receiver.accept(kPhone, "Bob", "");
    eco().startTicking();
    time.advance(100ms); // the first tick applies the switches: timed mode on
    receiver.withPeer(kPhone, [](RxPeer& peer) { peer.jb.setTimedRatio(1.001); });
    settings.setText("eco_flags", "clock,state,rooms"); // timed mode off at the next tick
    time.advance(100ms);
    receiver.withPeer(kPhone, [](RxPeer& peer) {
        EXPECT_FALSE(peer.jb.timedRatio());
        peer.jb.setTimedRatio(1.001);
    });
    time.advance(1700ms); // nothing changed: nothing applied
    receiver.withPeer(kPhone, [](RxPeer& peer) { EXPECT_TRUE(peer.jb.timedRatio()); });
    time.advance(100ms); // the twentieth tick applies anyway
    receiver.withPeer(kPhone, [](RxPeer& peer) { EXPECT_FALSE(peer.jb.timedRatio()); });
}

// Fault: "due" was checked against the moment a tick happened to run, so whatever fell due on a
// tick that ran a little earlier in its slot than the one before waited a whole tick more (the
// eight fast probes took 1.0 s instead of 0.7 s). A tick counts at the time it was due.
TEST_F(MacEcoTest, PacedMessagesKeepTheirSpacingWhenTicksRunOffSchedule)
{
    test::JitteryTimers offSchedule(time, { 4ms, -3ms, 2ms, -4ms, 1ms, -2ms, 3ms, 0ms });
    dispatch = &offSchedule;
    receiver.accept(kPhone, "Bob", "");
    const int64_t bits = EcoSync::kClockBit | EcoSync::kStateBit | EcoSync::kQualityBit;
    eco().eco().handle(ControlType::capabilities, kPhone, 8765, *Eco::Caps { 1, 'i', bits, "p001", false }.encode());
    eco().setKnownHosts([] { return std::vector<std::string> { "10.0.0.7" }; });
    ASSERT_TRUE(eco().rooms()->create());
    eco().startTicking();
    time.advance(150ms);
    // The phone answers the first probe; with a clock it has a health record to report on.
    const auto first = sentOf(ControlType::probe);
    ASSERT_EQ(first.size(), 1u);
    const auto probe = Eco::parseIntPair(first[0].text);
    ASSERT_TRUE(probe);
    timing(ControlType::probeReply, replyTo((*probe)[0], (*probe)[1]));
    time.advance(31s);

    const struct {
        const char* what;
        ControlType type;
        const char* host;
        const char* prefix;
        size_t fastGaps; // the first gaps are 0.1 s
        int64_t periodUs;
        size_t gaps;
    } cases[] = {
        { "probes", ControlType::probe, kPhone, "", EcoSync::kFastProbes - 1, 5'000'000, 13 },
        { "quality reports", ControlType::quality, kPhone, "", 0, EcoSync::kStatsUs, 14 },
        { "digests", ControlType::stateDigest, kPhone, "d|", 0, EcoSync::kGossipUs, 6 },
        { "room announcements", ControlType::roomAnnounce, "10.0.0.7", "", 0, 15'000'000, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int64_t> at;
        for (const Datagram& d : sentOf(c.type)) {
            if (d.host == c.host && d.text.starts_with(c.prefix))
                at.push_back(d.atUs);
        }
        ASSERT_EQ(at.size(), c.gaps + 1);
        for (size_t i = 1; i < at.size(); ++i)
            EXPECT_NEAR(at[i] - at[i - 1], i <= c.fastGaps ? EcoSync::kFastProbeUs : c.periodUs, 10'000) << i;
    }
    const auto probes = sentOf(ControlType::probe);
    EXPECT_NEAR(probes[7].atUs - probes[0].atUs, 700'000, 10'000);
}

// Fault: with nothing to time (no peer, no room, no phone playing) the tick still woke ten times
// a second. It now ticks once a second, on the points that refresh the hosts, and whatever
// turns up brings back the full pace at the next point of the same schedule.
TEST_F(MacEcoTest, WithNothingToTimeTheTickWakesOnceASecondUntilAPeerTurnsUp)
{
    expectIdlePaceUntil(
        [this] {
            receiver.accept(kPhone, "Bob", ""); // a phone that plays here and speaks the sync layer
            const int64_t bits = EcoSync::kClockBit;
            eco().eco().handle(ControlType::capabilities, kPhone, 8765, *Eco::Caps { 1, 'i', bits, "p001", false }.encode());
        },
        ControlType::probe);
}

TEST_F(MacEcoTest, WithNothingToTimeTheTickWakesOnceASecondUntilARoomBegins)
{
    expectIdlePaceUntil([this] { ASSERT_TRUE(eco().rooms()->create()); }, ControlType::roomAnnounce);
}

// Fault: a tick driven by hand before the timer started (as a simulation drives it) crashed
// once there was nothing to time, pacing a timer that did not exist. The timer started later
// keeps its paces.
TEST_F(MacEcoTest, TicksBeforeTheStartAreHarmless)
{
    expectIdlePaceUntil([this] { ASSERT_TRUE(eco().rooms()->create()); }, ControlType::roomAnnounce, [this] {
        time.advance(450ms);
        for (int i = 0; i < 3; ++i) {
            eco().onTick();
            time.advance(100ms);
        }
    });
}

// Fault: with every feature off the room engine was never ticked, so a room running when rooms
// went off was never ended.
TEST_F(MacEcoTest, SwitchingEveryFeatureOffEndsTheRoom)
{
    eco().setKnownHosts([] { return std::vector<std::string> { "10.0.0.7" }; });
    eco().startTicking();
    ASSERT_TRUE(eco().rooms()->create());
    time.advance(100ms);
    settings.setText("eco_flags", "");
    datagrams.clear();
    time.advance(100ms);
    EXPECT_FALSE(eco().rooms()->state());
    time.advance(3s);
    EXPECT_TRUE(datagrams.empty()); // otherwise the tick does nothing
}

TEST_F(MacEcoTest, TicksReadTheSwitchesOnlyAfterASettingsChange)
{
    eco().setKnownHosts([] { return std::vector<std::string> { "10.0.0.7" }; });
    eco().startTicking();
    ASSERT_TRUE(eco().rooms()->create());
    time.advance(1s);
    const size_t reads = settings.reads();
    time.advance(5s); // fifty ticks, two forced pushes of the switches, a host refresh each second
    EXPECT_EQ(settings.reads(), reads);

    settings.editOutside("eco_flags", ""); // a hand edit, as the once-a-second look takes it in
    time.advance(100ms);
    EXPECT_GT(settings.reads(), reads);
    EXPECT_FALSE(eco().rooms()->state());
}

TEST_F(MacEcoTest, NoTickWithoutAnyFeature)
{
    eco().setKnownHosts([] { return std::vector<std::string> { "10.0.0.7" }; });
    settings.setText("eco_flags", "");
    eco().startTicking();
    settings.setText("eco_flags", "all");
    time.advance(2s);
    EXPECT_TRUE(datagrams.empty());
}

TEST_F(MacEcoTest, RoomEngineGetsTheDesktopsFacts)
{
    hostInfo.addresses = { { "wlan0", "192.168.1.20" } };
    randomValue = 0xFFFFFFFF; // 30 bits make the code
    const auto room = eco().rooms()->create();
    ASSERT_TRUE(room);
    EXPECT_EQ(room->code, EcoRoom::makeCode((1u << 30) - 1));
    ASSERT_EQ(room->members.size(), 1u);
    EXPECT_EQ(room->members[0].id, eco().deviceId());
    EXPECT_EQ(room->members[0].name, "Studio");
    EXPECT_EQ(room->members[0].ip, "192.168.1.20");
    EXPECT_TRUE(eco().rooms()->enabled());
    settings.setText("eco_flags", "clock");
    EXPECT_FALSE(eco().rooms()->enabled());
}

TEST_F(MacEcoTest, RoomSendsRepeatOnTheUtilityQueueAndStopWithTheParticipant)
{
    std::shared_ptr<EcoRoomManager> rooms;
    {
        test::MemorySettingsStore store;
        store.setText("eco_flags", "rooms");
        MacEco participant({ [this](std::span<const uint8_t> bytes, const std::string& host,
                                    uint16_t port) { record(bytes, host, port); },
                             receiver, streamer, store, hostInfo, time, time, {} },
                           'm', "Party screen");
        rooms = participant.rooms();
        ASSERT_TRUE(rooms->join("ABC102", { { "10.0.0.9", 8765 } }, 'c'));
        EXPECT_EQ(rooms->state()->members[0].name, "Party screen");
        time.advance(59ms);
        EXPECT_EQ(sentOf(ControlType::roomJoin).size(), 1u);
        time.advance(1ms);
        const auto joins = sentOf(ControlType::roomJoin);
        ASSERT_EQ(joins.size(), 2u);
        EXPECT_EQ(joins[1].host, "10.0.0.9");
        ASSERT_TRUE(rooms->state());
        rooms->leave();
        ASSERT_TRUE(rooms->join("ABC102", { { "10.0.0.9", 8765 } }, 'c'));
    }
    datagrams.clear();
    hosts.clear();
    sentAtUs.clear();
    time.advance(1s); // the second copy finds the participant gone
    EXPECT_TRUE(datagrams.empty());
}

TEST(ParseHealthReport, ReadsRecordsAndSkipsBrokenOnes)
{
    const auto records = parseHealthReport("10.0.0.2:12500:3:15:60:-200:1:4");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.at("10.0.0.2"), (EcoPeerHealth { "10.0.0.2", 12, 3, 1.5, 60, -200, true, 4 }));

    struct Case {
        const char* text;
        size_t records;
    };
    const Case cases[] = {
        { "", 0 },
        { "10.0.0.2:12x00:3:15:60:-200:1:4", 0 },    // unreadable round trip
        { "10.0.0.2:12500:3:15:60:-200:1", 0 },      // seven fields
        { "10.0.0.2:12500:3:15:60:-200:1:4:9", 0 },  // nine fields
        { ";;10.0.0.2:1:0:0:0:0:0:0;;", 1 },        // empty pieces dropped
        { "10.0.0.2:1:0:0:0:0:0:0;10.0.0.3:1:0:0:0:0:0:0", 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseHealthReport(c.text).size(), c.records) << c.text;

    EXPECT_EQ(parseHealthReport("10.0.0.2:12500:x:15:60:-200:1:4").at("10.0.0.2").lossPermille, 0);
    EXPECT_EQ(parseHealthReport("10.0.0.2:-1999:0:0:0:0:2:0").at("10.0.0.2").rttMs, -1);
    EXPECT_FALSE(parseHealthReport("10.0.0.2:1:0:0:0:0:2:0").at("10.0.0.2").clockStable);
    // A later record of the same address wins.
    EXPECT_EQ(parseHealthReport("10.0.0.2:1000:0:0:0:0:0:0;10.0.0.2:2000:0:0:0:0:0:0").at("10.0.0.2").rttMs, 2);
}

} // namespace
} // namespace quillon
