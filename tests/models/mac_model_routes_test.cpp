/*
 * Checks that the model's routing table holds in practice: where a packet is handled, what it
 * changes, and whether it counts toward the sync engine's limit for its sender. One loop first
 * makes sure that no route lacks a case. Each case then runs twice from a new start, once for
 * thread and effect and once for the limit. The main queue is drained by hand, so the sequence of
 * setup, drain, packet, count, drain and check must be kept.
 */
#include "audio/mac_receiver.h"
#include "eco/mac_eco.h"
#include "models/intake_test.h"
#include "models/receiver_model.h"
#include "wire/eco_anchor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace std::chrono_literals;
using namespace quillon;

namespace {

// The route table as one table of cases: every control type with its thread, its limit and the
// effect it reaches when it comes through the real packet handler.
class RouteTableTest : public quillon::test::IntakeTest {
protected:
    // Started with every sync feature on, once the first tick has switched probe answers on.
    void startAll()
    {
        start("all");
        fixture.time.advance(100ms);
    }
    EcoSync& sync() { return model->macEco()->eco(); }
    size_t sent(ControlType type) const { return fixture.transport->sentControl(type).size(); }
    // Tells the two paths apart: a message treated as coming from a phone creates an entry for the
    // sender, while one taken by the sync engine, the receiver or the probe code leaves none.
    bool known() const { return model->phones().count(kPhone) > 0; }
    // The phone offers to keep registers, so the engine takes its state messages.
    void peer()
    {
        // The offer is handled on the main queue, so it is drained here; otherwise the engine
        // would not know the sender when the next packet arrives.
        packet(ControlType::capabilities, caps(EcoSync::kStateBit));
        fixture.time.runReady();
    }
};

} // namespace

TEST_F(RouteTableTest, EveryControlTypeReachesItsEffectOnItsThreadWithinItsLimit)
{
    using enum ControlThread;
    using enum SenderLimit;
    // encode() gives an optional, which is dereferenced here for a valid anchor. The same text is
    // parsed again in the anchor case to compare with what the receiver stored.
    const std::string anchor = *Eco::Anchor { "s1", 0, 1000, "o48m10" }.encode();
    // Leaves an invitation from this desktop open, so that accept, decline and stop have something
    // to answer.
    const auto invited = [this] { model->invite(DiscoveredDevice { "phone", kPhone, 8765, "", "Phone" }, "music"); };
    const auto nothing = [] {};
    const auto phoneOnly = [this] { return known(); };
    const auto engineOnly = [this] { return !known(); }; // taken by the engine: no phone message
    // Each row gives the packet, the expected thread and limit, a setup step and a check of the
    // effect. The steps are stored as functions because they must run after the start for their
    // own row, not while the table is built.
    const struct {
        ControlType type;
        std::string text;
        ControlThread thread;
        SenderLimit limit;
        std::function<void()> before;
        std::function<bool()> reached;
    } rows[] = {
        { ControlType::decline, "", main, none, invited, [&] { return model->linkOf(kPhone) == LinkState::declined; } },
        { ControlType::accept, "", main, none, invited, [&] { return model->linkOf(kPhone) == LinkState::playing; } },
        { ControlType::stopSending, "", main, none, invited,
          [&] { return model->linkOf(kPhone) == LinkState::idle && model->notice() == "10.0.0.2 stopped playing."; } },
        { ControlType::playRequest, "Pixel\x01music", main, none, nothing,
          [&] { return model->rx().incoming().size() == 1 && !known(); } },
        { ControlType::stopPlaying, "", main, none,
          [&] {
              // Without a waiting request the incoming list would be empty anyway, and the check
              // would pass even if the stop did nothing.
              packet(ControlType::playRequest, "Pixel\x01music");
              fixture.time.runReady();
          },
          [&] { return model->rx().incoming().empty() && !known(); } },
        { ControlType::delayQuery, "q1", network, none, nothing,
          [&] { return sent(ControlType::delayAnswer) == 1 && !known(); } },
        { ControlType::delayAnswer, "q1|120", main, none, nothing, phoneOnly },
        { ControlType::title, "Song", main, none, nothing, [&] { return model->phones().at(kPhone).title == "Song"; } },
        { ControlType::transport, "play", main, none, nothing, phoneOnly },
        { ControlType::playbackStatus, "paused,40", main, none, nothing,
          [&] { return model->phones().at(kPhone).volume == 40; } },
        { ControlType::setVolume, "5", main, none, nothing, phoneOnly },
        { ControlType::poolSong, "s1|Tune", main, none, nothing, [&] { return model->songs().size() == 1; } },
        { ControlType::poolRemove, "s1",  main, none,
          [&] {
              // The song has to be in the pool first, or an empty pool would prove nothing about
              // the removal.
              packet(ControlType::poolSong, "s1|Tune");
              fixture.time.runReady();
          },
          [&] { return model->songs().empty(); } },
        { ControlType::poolRefresh, "", main, none, nothing, phoneOnly },
        { ControlType::playSong, "s1", main, none, nothing, phoneOnly },
        { ControlType::stopAll, "", main, none, nothing, phoneOnly },
        { ControlType::fxValue, "warm", main, none, nothing,
          [&] { return known() && sync().store().value("fx") == "warm"; } },
        { ControlType::hostInfo, "80,1|den", main, none, nothing, [&] { return model->phones().at(kPhone).room == "den"; } },
        { ControlType::like, "p|s1", main, none, nothing, [&] { return model->likes().at("p|s1").count(kPhone) == 1; } },
        { ControlType::autoDj, "shuffle", main, none, nothing,
          [&] { return model->dj() == "shuffle" && sync().store().value("dj") == "shuffle"; } },
        { ControlType::announcement, "Hi", main, none, nothing, [&] { return model->announcement() == "Hi"; } },
        { ControlType::lyric, "la la", main, none, nothing, [&] { return model->lyric() == "la la"; } },
        { ControlType::eqValue, "flat", main, none, nothing,
          [&] { return known() && sync().store().value("eq") == "flat"; } },
        { ControlType::capabilities, caps(EcoSync::kStateBit), main, syncEngine, nothing,
          [&] { return sync().peer(kPhone).has_value() && !known(); } },
        { ControlType::probe, "1|2", network, none, nothing,
          [&] { return sent(ControlType::probeReply) == 1 && !known(); } },
        { ControlType::probeReply, "1|2|3|4", network, none, nothing, engineOnly }, // no probe out: dropped
        { ControlType::anchor, anchor, network, none, [&] { model->rx().receiver()->accept(kPhone, "Phone", ""); },
          [&] {
              // The stored anchor is reached only inside the callback, so the result is carried
              // out in this flag. It stays false if the callback does not run, which is why the
              // setup accepts the phone as a peer first.
              bool anchored = false;
              model->rx().receiver()->withPeer(kPhone, [&](RxPeer& p) { anchored = p.anchor == Eco::Anchor::parse(anchor); });
              return anchored && !known();
          } },
        { ControlType::stateRegister, "fx|1|p001|v", main, syncEngine, [&] { peer(); },
          [&] { return sync().store().value("fx") == "v" && !known(); } },
        { ControlType::stateDigest, "r|fx", main, syncEngine,
          [&] {
              // The sender must be a known peer before its digest is answered. The store then
              // holds a single value, fx, so exactly one register message is expected back.
              peer();
              sync().store().merge({ "fx", 1, "desk", "warm" });
          },
          [&] {
              fixture.time.advance(1s); // the dumps are paced
              return sent(ControlType::stateRegister) == 1 && !known();
          } },
        { ControlType::roomJoin, "x", main, syncEngine, nothing, engineOnly },
        { ControlType::roomWelcome, "x", main, syncEngine, nothing, engineOnly },
        { ControlType::roomMember, "x", main, syncEngine, nothing, engineOnly },
        { ControlType::roomLeave, "x", main, syncEngine, nothing, engineOnly },
        { ControlType::roomAnnounce, "x", main, syncEngine, nothing, engineOnly },
        { ControlType::roomQueueRequest, "x", main, syncEngine, nothing, engineOnly },
        { ControlType::roomQueueChunk, "x", main, syncEngine, nothing, engineOnly },
        { ControlType::quality, "x", main, syncEngine, nothing, engineOnly },
        { ControlType::tvCommand, "mute", main, none, nothing, phoneOnly },
        { static_cast<ControlType>(0x7F), "x", main, none, nothing, phoneOnly }, // no row: a phone that spoke
    };
    // Makes a route added to the model without a row here fail the test. The reverse is not
    // required: type 0x7F has a row but no route, and routeOf() must then give the main thread and
    // no limit.
    for (const ControlRoute& route : MacModel::routes()) {
        EXPECT_TRUE(std::any_of(std::begin(rows), std::end(rows), [&](const auto& row) { return row.type == route.type; }))
            << "no case for type " << int(toByte(route.type));
    }
    for (const auto& row : rows) {
        SCOPED_TRACE("type " + std::to_string(toByte(row.type)));
        const ControlRoute& route = MacModel::routeOf(row.type);
        EXPECT_EQ(route.thread, row.thread);
        EXPECT_EQ(route.limit, row.limit);

        // The checks count on a clean start, for example when they expect exactly one answer sent
        // or one song in the pool.
        startAll();
        row.before();
        // Drains whatever the setup queued, so that the count below covers this row's packet
        // alone.
        fixture.time.runReady();
        packet(row.type, row.text);
        // A main thread type waits in the queue, giving 1. A network type is handled inside the
        // packet call itself, giving 0.
        EXPECT_EQ(toMain->waiting(), row.thread == main ? 1u : 0u) << "handled on the wrong thread";
        fixture.time.runReady();
        EXPECT_TRUE(row.reached()) << "effect not reached";

        // The sync engine's limit is 50 a second per sender: a capability offer, 49 of this type,
        // then an offer under a new id, which only a type outside the limit leaves room for.
        startAll();
        packet(ControlType::capabilities, caps(EcoSync::kStateBit));
        for (int i = 0; i < 49; ++i)
            packet(row.type, row.text);
        // No virtual time passes between these packets, so they share one second. For a limited
        // type the count is 1 + 49 = 50, this offer is the 51st and is dropped, and the id stays
        // p001. For any other type this is only the second counted packet, so the id becomes p009.
        packet(ControlType::capabilities, caps(EcoSync::kStateBit, "p009"));
        fixture.time.runReady();
        // The next line dereferences the peer, so a missing one has to end the test here.
        ASSERT_TRUE(sync().peer(kPhone));
        EXPECT_EQ(sync().peer(kPhone)->id == "p001", row.limit == syncEngine) << "limit not as the table says";
    }
}
