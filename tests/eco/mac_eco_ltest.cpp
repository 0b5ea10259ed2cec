/*
 * Runs two complete participants against each other over real UDP sockets on two loopback
 * addresses, while one shared virtual clock drives their timers and queues. A received datagram
 * that does not parse as control goes to the receiver as audio. Timing messages are handled
 * straight away, and the rest wait on the virtual main queue until a test steps time. So each test
 * sets up its state, then steps through runUntil until both ends have learned of each other, and
 * only then checks clocks, registers or audio.
 */
#include "eco/mac_eco.h"

#include "support/fixed_host_info.h"
#include "support/memory_settings_store.h"
#include "support/opus_tone.h"
#include "support/step_until.h"
#include "support/tone_link.h"
#include "support/virtual_time.h"
#include "wire/control_datagram.h"
#include "wire/phone_port.h"
#include "wire/udp_endpoint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;

// Both participants bind the same port, which works only because their addresses differ.
constexpr const char* kAddressA = "127.0.0.2";
constexpr const char* kAddressB = "127.0.0.3";

// One full sync participant on its own loopback address: socket, receive mixer, sender and
// MacEco, with the datagram routing the main model does: timing messages on the network queue,
// everything else handed to the (virtual) main queue.
class Participant {
public:
    Participant(test::VirtualTime& time, std::string address, std::string peer)
        : m_time(time)
        , m_address(std::move(address))
        , m_peer(std::move(peer))
        , m_endpoint(std::make_shared<UDPEndpoint>(m_address))
        , m_receiver(time)
        , m_streamer([this](std::span<const uint8_t> bytes, const std::string& host,
                            uint16_t port) { m_endpoint->send(bytes, host, port); },
                     time, time)
    {
        // Stored before MacEco is built over the same settings, so the flags are there from its
        // first read.
        settings.setText("eco_flags", "clock,state,audio_v2");
        // Built in the body rather than the initializer list: eco is declared ahead of the
        // receiver, streamer and host info it is handed, so those would not exist yet.
        eco = std::make_shared<MacEco>(MacEco::Services { [this](std::span<const uint8_t> bytes, const std::string& host,
                                                                 uint16_t port) { m_endpoint->send(bytes, host, port); },
                                                          m_receiver, m_streamer, settings, m_host, time, time, {} },
                                       'm');
        // Stands in for discovery: the periodic host refresh offers capabilities to this one
        // address, which is how the two ends meet.
        eco->setKnownHosts([this] { return std::vector<std::string> { m_peer }; });
    }
    ~Participant()
    {
        m_endpoint->stop(); // no handler call runs past here
        m_streamer.stop();
    }

    bool start()
    {
        // Any other port counts as failure, because the peer sends to kPhonePort.
        if (!m_endpoint->start(kPhonePort) || m_endpoint->port() != kPhonePort)
            return false;
        m_endpoint->setOnPacket([this](std::span<const uint8_t> bytes, const std::string& host, uint16_t port) {
            handlePacket(bytes, host, port);
        });
        eco->startTicking();
        return true;
    }

    MacReceiver& receiver() { return m_receiver; }
    AudioStreamer& streamer() { return m_streamer; }
    const std::string& address() const { return m_address; }

    // One store per participant, so the two do not share a stored device id.
    test::MemorySettingsStore settings;
    std::shared_ptr<MacEco> eco;

private:
    void handlePacket(std::span<const uint8_t> bytes, const std::string& host, uint16_t port)
    {
        // Taken before parsing, so that parsing time does not count as network delay in the clock
        // samples.
        const int64_t arrivalUs = m_time.uptimeUs();
        std::optional<ControlDatagram> control = ControlDatagram::parse(bytes);
        if (!control) {
            m_receiver.handleAudio(bytes, host);
            return;
        }
        const auto type = static_cast<ControlType>(control->type);
        if (eco->handleTimingMessage(type, control->text, host, port, arrivalUs))
            return;
        // The task owns its text and host, since the received bytes are only a view that may be
        // gone when the main queue runs.
        m_time.main().post([this, type, text = std::move(control->text), host, port] {
            EcoSync& sync = eco->eco();
            sync.noteTraffic(host, port);
            // applyLegacy gets only the messages that the sync layer declines.
            if (!sync.handle(type, host, port, text))
                sync.applyLegacy(type, host, text);
        });
    }

    test::VirtualTime& m_time;
    const std::string m_address;
    const std::string m_peer;
    test::FixedHostInfo m_host;
    // Declared after m_address, which its construction reads, and before m_streamer, whose send
    // callback uses it; reordering these members would break one or the other.
    const std::shared_ptr<UDPEndpoint> m_endpoint;
    MacReceiver m_receiver;
    AudioStreamer m_streamer;
};

class MacEcoLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(a.start()) << "cannot bind " << kAddressA << ":8765";
        ASSERT_TRUE(b.start()) << "cannot bind " << kAddressB << ":8765";
    }

    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                  const std::function<void()>& step = {})
    {
        return test::stepUntil({ &time }, done, limit, step);
    }
    bool peersKnowEachOther()
    {
        // Both directions are checked because one end can learn of the other first.
        return a.eco->eco().peer(kAddressB).has_value() && b.eco->eco().peer(kAddressA).has_value();
    }
    std::optional<std::string> valueAt(Participant& p, const std::string& key)
    {
        return p.eco->eco().store().value(key);
    }

    // Declared first because both participants keep references to it, so it must outlive them.
    test::VirtualTime time;
    Participant a { time, kAddressA, kAddressB };
    Participant b { time, kAddressB, kAddressA };
};

TEST_F(MacEcoLoopback, CapabilitiesAreExchanged)
{
    ASSERT_TRUE(runUntil([&] { return peersKnowEachOther(); }, 3s));
    const auto seenByA = a.eco->eco().peer(kAddressB);
    EXPECT_EQ(seenByA->id, b.eco->deviceId());
    EXPECT_EQ(seenByA->plat, 'm');
    EXPECT_EQ(seenByA->port, kPhonePort);
    // An exact match on 263, so an extra capability bit fails just as a missing one does.
    EXPECT_EQ(seenByA->caps, 1 | 2 | 4 | 256);
}

TEST_F(MacEcoLoopback, RegisterConvergesThroughDigestPullAndDump)
{
    ASSERT_TRUE(runUntil([&] { return peersKnowEachOther(); }, 3s));
    // Written straight into A's store, so B can only get it through the sync traffic.
    ASSERT_TRUE(a.eco->eco().store().merge({ "fx", 1, a.eco->deviceId(), "Hall" }));
    EXPECT_TRUE(runUntil([&] { return valueAt(b, "fx") == "Hall"; }, 15s));
    // The register keeps its original writer; B must not put its own id on a value it received.
    EXPECT_EQ(b.eco->eco().store().get("fx")->writer, a.eco->deviceId());
}

TEST_F(MacEcoLoopback, ConflictingWritesConvergeToOneWinner)
{
    ASSERT_TRUE(runUntil([&] { return peersKnowEachOther(); }, 3s));
    ASSERT_TRUE(a.eco->eco().store().merge({ "dj", 3, a.eco->deviceId(), "order" }));
    ASSERT_TRUE(b.eco->eco().store().merge({ "dj", 3, b.eco->deviceId(), "shuffle" }));
    // Both writes carry version 3, so the greater writer id decides. With ids "06yt" and "0a1z",
    // the second wins, as 'a' sorts after '6'.
    const std::string winner = a.eco->deviceId() > b.eco->deviceId() ? "order" : "shuffle";
    EXPECT_TRUE(runUntil([&] { return valueAt(a, "dj") == winner && valueAt(b, "dj") == winner; }, 20s));
    EXPECT_EQ(a.eco->eco().store().summary().digest, b.eco->eco().store().summary().digest);
}

TEST_F(MacEcoLoopback, ProbesGiveAValidClockWithinASecond)
{
    b.receiver().accept(kAddressA, "A", ""); // B probes the peers that play on it
    ASSERT_TRUE(runUntil([&] { return peersKnowEachOther(); }, 3s));
    const auto fastProbesDone = [&] {
        bool done = false;
        // Eight samples need eight probes; at 100 ms apart they span 700 ms, which leaves 500 ms
        // of the limit below for the first probe and late replies.
        b.receiver().withPeer(kAddressA, [&](RxPeer& peer) { done = peer.clock.valid && peer.clock.recent.size() >= 8; });
        return done;
    };
    EXPECT_TRUE(runUntil(fastProbesDone, 1200ms));
    b.receiver().withPeer(kAddressA, [](RxPeer& peer) {
        // One clock behind both ends, so the offset is the stamping error. Time moves in 10 ms steps
        // while the datagrams cross a real socket, and a busy machine may deliver a probe or its
        // reply a step or more late; a two-way probe still bounds the error by half its round trip.
        constexpr int64_t kStepUs = 10'000;
        // With a best round trip of 20 ms, the offset may be up to 10 + 10 = 20 ms either way.
        EXPECT_LE(std::abs(peer.clock.offsetUs), peer.clock.bestRttUs / 2 + kStepUs);
        // Caps the round trip too, as a huge one would make the bound above meaningless.
        EXPECT_LT(peer.clock.bestRttUs, 500'000);
    });
}

TEST_F(MacEcoLoopback, TimedAudioPlaysAlignedToItsAnchor)
{
    b.receiver().accept(kAddressA, "A", "");
    // The target and B's acceptance of A are in place before the stream starts.
    a.streamer().setTargets({ { kAddressB, kPhonePort } });
    ASSERT_TRUE(runUntil([&] { return peersKnowEachOther(); }, 3s));
    a.streamer().start();

    test::ToneLink link(a.streamer(), b.receiver(), kAddressA);
    const auto play = [&] { link.step(); };
    constexpr int64_t kBoundUs = test::ToneLink::kLoopbackBoundUs;
    ASSERT_TRUE(runUntil([&] { return link.aligned(kBoundUs); }, 20s, play)) << link.describe();
    // It stays aligned while it plays on; some frames may arrive late, so ask only that most of the
    // 300 played frames got through.
    const int64_t before = link.packets();
    // The condition is never true, so this plays for the full 3 s and its result is ignored.
    runUntil([] { return false; }, 3s, play);
    EXPECT_TRUE(link.aligned(kBoundUs)) << link.describe();
    // No play step here: nothing new is fed, and the wait only lets datagrams still under way
    // arrive. At least 151 must get through.
    EXPECT_TRUE(runUntil([&] { return link.packets() - before > 150; }, 2s));
    a.streamer().stop();
}

} // namespace
} // namespace quillon
