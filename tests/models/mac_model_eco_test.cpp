/*
 * Checks how MacModel shares control datagrams between its sync participant and the ordinary phone
 * handling. Packets enter through the intake, where timing messages are taken on the spot while
 * others wait for the main queue, so tests call runReady() or advance() before they read results.
 * The flags given to start() decide whether a participant exists, and the table tests call start()
 * again for each row to get a new model. In the limit tests, register versions serve as counters:
 * the highest one stored tells how many datagrams got through.
 */
#include "audio/mac_receiver.h"
#include "eco/mac_eco.h"
#include "models/intake_test.h"
#include "models/receiver_model.h"
#include "wire/eco_anchor.h"
#include "wire/eco_base36.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;
using namespace quillon;

namespace {

class MacModelEcoTest : public quillon::test::IntakeTest {};

} // namespace

TEST_F(MacModelEcoTest, SyncParticipantIsBuiltOnlyWhenAFeatureIsOnAtStart)
{
    const struct {
        const char* flags;
        bool built;
    } cases[] = {
        { "", false }, { "bogus", false }, { "clock", true }, { "state", true }, { "audio_v2", true },
        { "rooms", true }, { "all", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        start(c.flags);
        const std::shared_ptr<MacEco> eco = model->macEco();
        // ASSERT, because the rows that expect a participant dereference it further down.
        ASSERT_EQ(eco != nullptr, c.built);
        if (!c.built) {
            EXPECT_EQ(model->room().manager(), nullptr);
            // A feature switched on later builds nothing; the room stays out of reach.
            fixture.settings.setText("eco_flags", "all");
            // Gives the running model time to notice the new flags before the checks that nothing
            // was built.
            fixture.time.advance(2s);
            EXPECT_EQ(model->macEco(), nullptr);
            EXPECT_FALSE(model->room().startRoom());
            // nullopt stands for having no participant at all; with one, the rows below expect a
            // value.
            EXPECT_EQ(model->livePeers(), std::nullopt) << "pool songs looked up without a participant";
            continue;
        }
        EXPECT_EQ(model->room().manager(), eco->rooms());
        EXPECT_TRUE(model->livePeers().has_value()) << "pool songs never find their phones";
        EXPECT_EQ(eco->deviceId(), "desk");
    }
}

TEST_F(MacModelEcoTest, TheTickRunsTheRoomEngineAlsoAfterRoomsGoOff)
{
    start("rooms");
    ASSERT_TRUE(model->room().startRoom());
    fixture.time.advance(200ms);
    ASSERT_TRUE(model->room().state());
    // The flags go off while the model runs. If the tick passed over the room engine from now on,
    // the room would stay open.
    fixture.settings.setText("eco_flags", "");
    fixture.time.advance(200ms);
    EXPECT_FALSE(model->room().state());
}

// Fault: the intake held every control datagram to 50 a second per sender, so a phone that
// answered a pool refresh with 60 rows kept 50 of them, and a burst of delay queries lost
// answers. Only the sync engine's own types have a per-sender limit.
TEST_F(MacModelEcoTest, APhonesBurstOfMessagesReachesItsEffectWhole)
{
    for (const char* flags : { "", "all" }) {
        SCOPED_TRACE(flags);
        start(flags);
        for (int i = 0; i < 60; ++i)
            packet(ControlType::poolSong, "s" + std::to_string(i) + "|Tune " + std::to_string(i));
        for (int i = 0; i < 55; ++i)
            packet(ControlType::delayQuery, "q" + std::to_string(i));
        // All 115 datagrams came from one address in one instant of virtual time, so a limit of 50
        // a second would show in either count below.
        fixture.time.runReady();
        EXPECT_EQ(model->songs().size(), 60u);
        EXPECT_EQ(fixture.transport->sentControl(ControlType::delayAnswer).size(), 55u);
    }
}

TEST_F(MacModelEcoTest, ClockProbesLeaveTheSyncLimitToSyncDatagrams)
{
    start("all");
    fixture.time.advance(100ms); // the first tick switches probe answers on
    packet(ControlType::capabilities, caps(EcoSync::kStateBit | EcoSync::kClockBit));
    // Gives the digests something to be answered with: ten of them name fx, and ten registers are
    // expected back.
    model->macEco()->eco().store().merge({ "fx", 1, "desk", "warm" });
    // The capabilities, 45 probes and 10 digests make 56 datagrams in one instant. If probes
    // counted towards the limit of 50, only 4 digests would get through and the last count would
    // be 4.
    for (int i = 1; i <= 45; ++i)
        packet(ControlType::probe, Eco::base36(i) + "|" + Eco::base36(1000 + i));
    for (int i = 0; i < 10; ++i)
        packet(ControlType::stateDigest, "r|fx");
    fixture.time.advance(1s); // the dumps are paced
    EXPECT_EQ(fixture.transport->sentControl(ControlType::probeReply).size(), 45u);
    EXPECT_EQ(fixture.transport->sentControl(ControlType::stateRegister).size(), 10u);
}

TEST_F(MacModelEcoTest, TheSyncEngineDropsASendersFiftyFirstSyncDatagramOfASecond)
{
    start("state");
    packet(ControlType::capabilities, caps(EcoSync::kStateBit));
    packet(ControlType::capabilities, caps(EcoSync::kStateBit, "p002"), kOther);
    // Register versions count the datagrams that the sync engine acted on; the phone's own
    // messages in between count for nothing, spoofed or not.
    for (int version = 1; version <= 50; ++version) {
        packet(ControlType::stateRegister, "fx|" + Eco::base36(version) + "|p001|v");
        packet(ControlType::title, "song " + std::to_string(version));
        packet(ControlType::delayQuery, "q" + std::to_string(version));
    }
    // Sent when kPhone has used up its limit, to show that the other address has one of its own.
    packet(ControlType::stateRegister, "eq|1|p002|flat", kOther);
    fixture.time.runReady();
    EcoStateStore& store = model->macEco()->eco().store();
    // The capabilities message takes the first of the 50 places and versions 1 to 49 the rest, so
    // version 50 is the fifty-first sync datagram and is dropped.
    EXPECT_EQ(store.get("fx")->ver, 49);
    EXPECT_EQ(store.value("eq"), "flat");
    // The last title and the 50 delay answers show that the messages mixed in were not held to the
    // limit either.
    EXPECT_EQ(model->phones().at(kPhone).title, "song 50");
    EXPECT_EQ(fixture.transport->sentControl(ControlType::delayAnswer).size(), 50u);

    fixture.time.advance(1s);
    // 1e is 50 in base 36 (1 * 36 + 14), the version dropped above. It passes now because a second
    // has gone by.
    packet(ControlType::stateRegister, "fx|1e|p001|v");
    fixture.time.runReady();
    EXPECT_EQ(store.get("fx")->ver, 50);
}

TEST_F(MacModelEcoTest, SyncDatagramsCountOnceAgainstTheirSendersLimit)
{
    start("state");
    packet(ControlType::capabilities, caps(EcoSync::kStateBit));
    // Register versions count the datagrams that the sync engine acted on.
    for (int version = 1; version <= 50; ++version)
        packet(ControlType::stateRegister, "fx|" + Eco::base36(version) + "|p001|v");
    fixture.time.runReady();
    // If datagrams were counted twice, the capabilities and 24 registers would already fill the 50
    // places, and the version would stop at 24.
    EXPECT_EQ(model->macEco()->eco().store().get("fx")->ver, 49);
}

TEST_F(MacModelEcoTest, TimingMessagesAreTakenWithoutAHop)
{
    const std::string anchor = *Eco::Anchor { "s1", 0, 1000, "o48m10" }.encode();
    const struct {
        const char* flags;
        ControlType type;
        std::string text;
        // How many datagrams wait for the main queue right after the packet: 0 when it was dealt
        // with on arrival, 1 when it was queued.
        size_t hops;
    } cases[] = {
        { "clock,state,audio_v2", ControlType::probe, "1|2", 0 },
        { "clock,state,audio_v2", ControlType::probeReply, "1|2|3|4", 0 },
        { "clock,state,audio_v2", ControlType::anchor, anchor, 0 },
        { "rooms", ControlType::probe, "1|2", 0 }, // swallowed, unanswered
        { "", ControlType::probe, "1|2", 1 },      // no participant: a phone message like any other
        { "all", ControlType::capabilities, caps(0), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags + (" " + std::to_string(toByte(c.type))));
        start(c.flags);
        // The anchor is looked for on a receiver peer, so the phone has to be one before the
        // packet comes.
        model->rx().receiver()->accept(kPhone, "Phone", "");
        packet(c.type, c.text);
        EXPECT_EQ(toMain->waiting(), c.hops);
        // Also empties toMain, which the rows share; a leftover would be added to the next row's
        // count.
        fixture.time.runReady();
        if (c.type == ControlType::anchor) {
            model->rx().receiver()->withPeer(kPhone, [&](RxPeer& peer) {
                EXPECT_EQ(peer.anchor, Eco::Anchor::parse(anchor));
            });
        }
    }
}

TEST_F(MacModelEcoTest, SyncMessagesStopAtTheEngineAndLegacyOnesGoOn)
{
    const struct {
        const char* flags;
        ControlType type;
        const char* text;
        // Tells whether the message got as far as the phone handling, which records its sender.
        // One that stops at the sync engine leaves no phone behind.
        bool phoneKnown;
        const char* dj;
        // With state on, autoDj has both effects: it sets the dj register and still changes dj().
        std::optional<std::string> djRegister;
    } cases[] = {
        { "state", ControlType::autoDj, "shuffle", true, "shuffle", "shuffle" },
        { "state", ControlType::capabilities, "x", false, "off", std::nullopt },
        { "rooms", ControlType::roomJoin, "x", false, "off", std::nullopt },
        { "", ControlType::capabilities, "x", true, "off", std::nullopt },
        { "", ControlType::autoDj, "order", true, "order", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags + (" " + std::to_string(toByte(c.type))));
        start(c.flags);
        // Called directly, past the intake and its queue, so the effects can be read straight
        // away.
        model->handleControl(c.type, c.text, kPhone, 8765);
        EXPECT_EQ(model->phones().count(kPhone) > 0, c.phoneKnown);
        EXPECT_EQ(model->dj(), c.dj);
        // The two rows without flags have no participant, so their register column is not
        // compared.
        if (const std::shared_ptr<MacEco> eco = model->macEco()) {
            EXPECT_EQ(eco->eco().store().value("dj"), c.djRegister);
        }
    }
}
