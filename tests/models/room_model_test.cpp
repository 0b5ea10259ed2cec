/*
 * Drives the room model with a real room engine on a simulated network, a second engine playing
 * the phone. The engine works at once but its reports reach the model through the main queue, so
 * tests run that queue with runReady or settle before they look for a change. They then check the
 * copied state, the notice, the busy flag and the recorded event lines. The last two tests need no
 * engine: they call static functions that build a join link and an owner id.
 */
#include "models/room_model.h"

#include "eco/eco_room_join_link.h"
#include "eco/eco_room_leave.h"
#include "eco/eco_room_values.h"
#include "support/fixed_host_info.h"
#include "support/room_network.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDesktopIp = "10.0.0.1";
constexpr const char* kHostIp = "10.0.0.9";

// The room model on a desktop's real room engine, with a phone's engine beside it on a
// simulated network in virtual time. Usage events are recorded as "name key=value ...".
class RoomModelTest : public ::testing::Test {
protected:
    RoomModelTest()
    {
        // The body runs once all members exist, so it can use the model declared further down. The
        // token is the last member and therefore destroyed first, before the counter its callback
        // raises and before the model.
        changes = model.subscribe([this] { ++changeCount; });
        network.startTicking();
    }

    void attachDesktop() { model.attach(desktop.engine); }
    void settle(std::chrono::microseconds d = 1s) { time.advance(d); }
    // The phone leads a room; its code.
    std::string hostRoom()
    {
        const auto room = host.engine->create();
        EXPECT_TRUE(room);
        settle(100ms);
        return room ? room->code : "";
    }
    bool tracked(const std::string& line) const
    {
        return std::find(events.begin(), events.end(), line) != events.end();
    }

    test::VirtualTime time;
    test::RoomNetwork network { time, {} };
    test::RoomNetwork::Device& desktop = network.add("m001", kDesktopIp);
    test::RoomNetwork::Device& host = network.add("a001", kHostIp);
    test::FixedHostInfo hostInfo;
    std::vector<std::string> events;
    const std::shared_ptr<RoomModel> owned = std::make_shared<RoomModel>(
        time.main(), hostInfo,
        [this](const std::string& event, const std::map<std::string, RoomModel::TrackValue>& properties) {
            std::string line = event;
            // The map hands out its keys sorted, which gives the lines a fixed order: members
            // before seconds in "room_leave members=1 seconds=3".
            for (const auto& [key, value] : properties) {
                line += " " + key + "=";
                // Values are text or int64_t; std::get would throw on another alternative, so a
                // new property type needs its own branch.
                line += std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                                    : std::to_string(std::get<int64_t>(value));
            }
            events.push_back(line);
        });
    RoomModel& model = *owned;
    int changeCount = 0;
    Observable::Token changes;
};

TEST_F(RoomModelTest, UnattachedModelHasNoParty)
{
    EXPECT_FALSE(model.startRoom());
    EXPECT_EQ(model.notice(), RoomModel::kNotAvailable);
    model.clearNotice();
    // Without an engine a join is still counted as started, yet it sets neither busy nor a notice,
    // so no page is left waiting for an answer that cannot come.
    model.join("ABC-102", "code", { { kHostIp, 8765 } }, 'c');
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.notice());
    EXPECT_FALSE(model.state());
    EXPECT_EQ(events, (std::vector<std::string> { "room_join_start via=code" }));
}

TEST_F(RoomModelTest, StartedRoomArrivesThroughTheEngine)
{
    attachDesktop();
    changeCount = 0;
    EXPECT_TRUE(model.startRoom());
    // This event is recorded by startRoom itself, ahead of the engine's report; room_create comes
    // with the report.
    EXPECT_EQ(events, std::vector<std::string> { "room_code_shown" });
    EXPECT_FALSE(model.state()); // reports reach the model on the main queue
    time.runReady();
    ASSERT_TRUE(model.state());
    EXPECT_EQ(model.state(), desktop.engine->state());
    EXPECT_TRUE(model.state()->isLeader());
    EXPECT_TRUE(tracked("room_create"));
    EXPECT_GE(changeCount, 1);

    EXPECT_FALSE(model.startRoom()); // already in a room
    EXPECT_EQ(model.notice(), RoomModel::kNotAvailable);
}

TEST_F(RoomModelTest, JoinByCodeAsksTheCandidatesAndMirrorsTheRoom)
{
    attachDesktop();
    const std::string code = hostRoom();
    // Typed as a person might: K7M4QX would become k7m-4qx. Hyphen and case must not matter.
    std::string typed = code.substr(0, 3) + "-" + code.substr(3);
    for (char& c : typed)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Nobody leads at the first candidate, so this also shows that a dead address does not keep
    // the live one from answering.
    model.join(typed, "code", { { "10.0.0.50", 8765 }, { kHostIp, 8765 } }, 'c');
    EXPECT_TRUE(model.busy());
    EXPECT_TRUE(tracked("room_join_start via=code"));
    settle(2s);
    EXPECT_FALSE(model.busy());
    EXPECT_TRUE(tracked("room_join_ok"));
    EXPECT_FALSE(model.notice());
    ASSERT_TRUE(model.state());
    EXPECT_TRUE(model.state()->joined);
    EXPECT_EQ(model.state()->leaderId, "a001");
    EXPECT_EQ(model.state()->members.size(), 2u);
    ASSERT_TRUE(host.room);
    EXPECT_EQ(host.room->members.size(), 2u);
}

TEST_F(RoomModelTest, JoinLinkWithAnAddressAsksOnlyThatAddress)
{
    attachDesktop();
    const std::string code = hostRoom();
    // The link names the phone without a port: asked at 8765, whatever the candidates.
    model.join(*EcoRoom::JoinLink::build(code, kHostIp, std::nullopt, "Phone", false), "code",
               { { "10.0.0.50", 8765 } }, 'c');
    settle(2s);
    ASSERT_TRUE(model.state());
    EXPECT_TRUE(model.state()->joined);

    // A link naming an address where nobody leads: the candidates are not asked.
    desktop.engine->leave();
    settle(100ms);
    // The candidate passed along is the phone that really led this code. Asking it would succeed,
    // so the failure below proves that the link's address ruled it out.
    model.join(*EcoRoom::JoinLink::build(code, "10.0.0.77", 8765, std::nullopt, true), "code", { { kHostIp, 8765 } },
               'c');
    EXPECT_TRUE(model.busy());
    // Longer than the join waits for an answer, so the timeout has been reported by then.
    settle(6s);
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.state());
    EXPECT_EQ(model.notice(), RoomModel::kNotFound);
    EXPECT_TRUE(tracked("room_join_fail reason=timeout"));
}

TEST_F(RoomModelTest, UnreadableTextLeavesBusyAndTheEngineAlone)
{
    attachDesktop();
    // Set by hand to stand for a join already under way, which a mistyped code must not end.
    model.setBusy(true);
    // Five characters once the hyphen is dropped, one short; ABC-102 above has the six needed.
    model.join("ABC-10", "code", { { kHostIp, 8765 } }, 'c');
    EXPECT_EQ(model.notice(), RoomModel::kBadCode);
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(events, std::vector<std::string> { "room_join_fail reason=bad_code" });
    settle();
    EXPECT_FALSE(desktop.engine->state());
    EXPECT_EQ(network.datagramsSent(), 0u);
}

// Failures are handed to the model directly, without the network. Three reasons share the
// kNotFound notice, while the event keeps the exact reason, so they can still be told apart there.
TEST_F(RoomModelTest, JoinFailuresBecomeNoticesByReason)
{
    attachDesktop();
    const std::pair<const char*, const char*> cases[] = {
        { "room_full", RoomModel::kRoomFull }, { "bad_code", RoomModel::kBadCode },
        { "disabled", RoomModel::kNotFound },  { "not_found", RoomModel::kNotFound },
        { "timeout", RoomModel::kNotFound },
    };
    for (const auto& [reason, notice] : cases) {
        model.setBusy(true);
        model.handle(EcoRoomEvent::joinFailed(reason));
        EXPECT_FALSE(model.busy()) << reason;
        EXPECT_EQ(model.notice(), notice) << reason;
        EXPECT_EQ(events.back(), std::string("room_join_fail reason=") + reason);
    }
}

TEST_F(RoomModelTest, RefusalByAFullRoomAndRemovalByTheHostAreShown)
{
    attachDesktop();
    const std::string code = hostRoom();
    // Time is not moved after this call, so the join is still waiting when the refusal comes in
    // ahead of the phone's own answer.
    model.join(code, "code", { { kHostIp, 8765 } }, 'c');
    // The leader refuses the join as its room is full.
    desktop.engine->handle(ControlType::roomLeave, kHostIp, 8765, *EcoRoom::encodeLeave({ code, "a001", true }));
    time.runReady();
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.state());
    EXPECT_EQ(model.notice(), RoomModel::kRoomFull);

    model.join(code, "code", { { kHostIp, 8765 } }, 'c');
    settle(2s);
    ASSERT_TRUE(model.state());
    EXPECT_EQ(model.notice(), RoomModel::kRoomFull); // stays until the page clears it
    host.engine->kick("m001");
    settle();
    EXPECT_FALSE(model.state());
    EXPECT_EQ(model.notice(), RoomModel::kKicked);
    EXPECT_EQ(events.back(), "room_kick");
}

TEST_F(RoomModelTest, MembersComingAndGoingChangeOnlyTheState)
{
    attachDesktop();
    ASSERT_TRUE(model.startRoom());
    settle(100ms);
    ASSERT_TRUE(host.engine->join(model.state()->code, { { kDesktopIp, 8765 } }, 'r'));
    settle(2s);
    EXPECT_EQ(model.state()->members.size(), 2u);
    host.engine->leave();
    settle();
    EXPECT_EQ(model.state()->members.size(), 1u);
    EXPECT_FALSE(model.notice());
    EXPECT_EQ(events, (std::vector<std::string> { "room_code_shown", "room_create" }));
}

TEST_F(RoomModelTest, QueueChangesAndLeavingAreTracked)
{
    attachDesktop();
    ASSERT_TRUE(model.startRoom());
    settle(100ms);
    // The event follows the operation letter: a becomes queue_add, n queue_play_next, r
    // queue_remove.
    desktop.engine->requestQueueOp("a001", "00aa11", 'a');
    desktop.engine->requestQueueOp("a001", "00aa22", 'n');
    desktop.engine->requestQueueOp("a001", "00aa11", 'r');
    // With the 100 ms before it, the room lasts 3.1 s, reported as seconds=3.
    settle(3s);
    desktop.engine->leave();
    time.runReady();
    EXPECT_EQ(events, (std::vector<std::string> { "room_code_shown", "room_create", "queue_add via=pool",
                                                  "queue_play_next via=pool", "queue_remove via=pool",
                                                  "room_leave members=1 seconds=3" }));
    EXPECT_FALSE(model.state());
}

TEST_F(RoomModelTest, AttachingCopiesTheRoomOnceAndNoneClearsIt)
{
    // Created before attaching, so no room_create is recorded for it; the model learns of the room
    // by copying.
    ASSERT_TRUE(desktop.engine->create());
    attachDesktop();
    EXPECT_EQ(model.state(), desktop.engine->state()); // copied at once
    // A second subscription would show up as a doubled room_leave line below.
    model.attach(desktop.engine);                     // the same engine: nothing happens
    desktop.engine->leave();
    time.runReady();
    EXPECT_FALSE(model.state());
    EXPECT_EQ(events, std::vector<std::string> { "room_leave members=1 seconds=0" }); // reported once

    // The engine posts its report while still attached, but the queue runs after the switch, so
    // the report arrives for an engine the model no longer holds.
    ASSERT_TRUE(desktop.engine->create());
    model.attach(nullptr);
    time.runReady(); // the report posted before the switch is dropped
    EXPECT_FALSE(model.state());
    EXPECT_FALSE(model.manager());
    desktop.engine->leave();
    time.runReady();
    EXPECT_EQ(events.size(), 1u); // the engine let go reports here no more
}

TEST_F(RoomModelTest, ReportsAfterTheModelIsGoneDoNothing)
{
    auto gone = std::make_shared<RoomModel>(time.main(), hostInfo, nullptr);
    gone->attach(desktop.engine);
    ASSERT_TRUE(desktop.engine->create());
    gone.reset();
    time.runReady();
    // This change is made after the model went, so it tests the engine's link to the model rather
    // than a report already queued.
    desktop.engine->leave();
    time.runReady();
    // Reaching this point without a crash is the whole check.
    SUCCEED();
}

TEST_F(RoomModelTest, RoomActionsReachTheEngineAndNothingWithoutOne)
{
    // No engine: every action is skipped, and leaving still ends a wait.
    model.setBusy(true);
    model.kick("a001");
    model.playNext({ "a001", "00aa11" });
    model.removeFromQueue({ "a001", "00aa11" });
    // The vector is spelled out because bare braces could mean no value, which stands for no sync
    // layer, as nullopt does further down.
    model.add({ "10.0.0.2", "00aa11", "One" }, std::vector<EcoSync::PeerCaps> {});
    model.leave();
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(network.datagramsSent(), 0u);

    attachDesktop();
    ASSERT_TRUE(model.startRoom());
    settle(100ms);
    ASSERT_TRUE(host.engine->join(model.state()->code, { { kDesktopIp, 8765 } }, 'c'));
    settle(2s);
    ASSERT_EQ(model.state()->members.size(), 2u);

    // No peer in the list has this address, so a song from it is queued under the id derived from
    // the address; the other phone has a live id, b0b1, which is used instead.
    const std::string ann = EcoRoom::ownerId("10.0.0.2");
    const std::vector<EcoSync::PeerCaps> peers { { .ip = "10.0.0.3", .id = "b0b1" } };
    model.add({ "10.0.0.2", "00aa11", "One" }, peers);
    model.add({ "10.0.0.3", "00aa22", "Two" }, peers);
    model.add({ "10.0.0.3", "00aa33", "Three" }, std::nullopt); // no sync layer: nothing
    model.add({ "10.0.0.3", "00AA33", "Three" }, peers);        // malformed id: nothing
    settle();
    using Queue = std::vector<EcoRoom::QueueItem>;
    EXPECT_EQ(model.state()->queue, (Queue { { ann, "00aa11" }, { "b0b1", "00aa22" } }));
    // The song is already queued, so it moves to the front instead of appearing twice.
    model.playNext({ "b0b1", "00aa22" });
    settle();
    EXPECT_EQ(model.state()->queue, (Queue { { "b0b1", "00aa22" }, { ann, "00aa11" } }));
    model.removeFromQueue({ "b0b1", "00aa22" });
    settle();
    EXPECT_EQ(model.state()->queue, (Queue { { ann, "00aa11" } }));

    model.kick("a001");
    settle();
    EXPECT_EQ(model.state()->members.size(), 1u);
    EXPECT_FALSE(host.room);

    model.setBusy(true);
    model.leave();
    time.runReady();
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.state());
    // Compared by its beginning, since the seconds depend on how long the steps above settle. One
    // member is left because the phone was kicked.
    EXPECT_EQ(events.back().rfind("room_leave members=1 ", 0), 0u) << events.back();
}

TEST_F(RoomModelTest, JoinLinkOfTheCurrentRoomUsesThisDesktopsAddress)
{
    EXPECT_FALSE(model.joinLink()); // no room
    attachDesktop();
    hostInfo.addresses = { { "wlan0", "192.168.1.44" } };
    ASSERT_TRUE(model.startRoom());
    time.runReady();
    ASSERT_TRUE(model.state());
    // The simulated engine knows its address, so the leader's own wins over the interface's.
    EXPECT_EQ(model.joinLink(), RoomModel::joinLink(*model.state(), "192.168.1.44"));
    // The comparison above cannot tell which address was used, as both sides follow the same rule;
    // this one pins it to the engine's.
    EXPECT_NE(model.joinLink()->find(std::string("ip=") + kDesktopIp + "&p=8765"), std::string::npos);
}

// The leader's address as the engine lists it (or none), whether this desktop leads, the
// address of its own interface: one rule for the party-room page and the big screen.
TEST(RoomModelLink, LeaderAddressNameAndPortByWhoLeads)
{
    const std::string base = EcoRoom::JoinLink::webBase() + "K7M4QX";
    const auto state = [](std::string code, std::optional<std::string> leaderIp, bool leads,
                          std::string name = "Studio Mac") {
        EcoRoomState state;
        state.code = std::move(code);
        state.leaderId = "a001";
        state.selfId = leads ? "a001" : "m001";
        state.joined = true;
        if (!leads)
            state.members.push_back({ "m001", "10.0.0.1", 8765, "Screen", 'd', 0 });
        // Port 9000 differs from the 8765 expected in the links, so a link built from the member's
        // own port would fail.
        if (leaderIp)
            state.members.push_back({ "a001", *leaderIp, 9000, std::move(name), 'c', 0 });
        return state;
    };
    const struct {
        EcoRoomState state;
        std::optional<std::string> local;
        std::optional<std::string> link;
    } cases[] = {
        // Led here: the leader's address, port and name; this desktop's address for an unknown one.
        { state("K7M4QX", "192.168.1.20", true), "10.0.0.1", base + "?ip=192.168.1.20&p=8765&n=Studio+Mac" },
        { state("K7M4QX", "0.0.0.0", true), "10.0.0.1", base + "?ip=10.0.0.1&p=8765&n=Studio+Mac" },
        { state("K7M4QX", "0.0.0.0", true), std::nullopt, base + "?p=8765&n=Studio+Mac" },
        { state("K7M4QX", "0.0.0.0", true, ""), std::nullopt, base + "?p=8765" },
        { state("K7M4QX", std::nullopt, true), "10.0.0.1", base + "?ip=10.0.0.1&p=8765" },
        { state("K7M4Q", "192.168.1.20", true), "10.0.0.1", std::nullopt },
        // Led elsewhere: the leader's address when reachable and the port, never a name, never
        // this desktop's address.
        { state("K7M4QX", "192.168.1.30", false), "10.0.0.1", base + "?ip=192.168.1.30&p=8765" },
        { state("K7M4QX", std::nullopt, false), "10.0.0.1", base + "?p=8765" },
        { state("K7M4QX", "0.0.0.0", false), "10.0.0.1", base + "?p=8765" },
        { state("K7M4QX", "192.168.1.300", false), "10.0.0.1", base + "?p=8765" },
        { state("K7M4Q", "192.168.1.30", false), "10.0.0.1", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomModel::joinLink(c.state, c.local), c.link)
            << c.state.code << " leads=" << (c.state.selfId == c.state.leaderId) << " " << c.local.value_or("-");
}

// The owner id a song is queued under, and back: findPoolSong finds the same song from it.
TEST(RoomModelOwnerId, LivePeersIdElseTheAddressDerivedOneAndBack)
{
    const PoolSong song { "10.0.0.2", "a1b2c3", "One" };
    const EcoSync::PeerCaps peer { .ip = "10.0.0.2", .id = "p9x2" };
    const EcoSync::PeerCaps elsewhere { .ip = "10.0.0.3", .id = "q1w2" };
    // Song ids are six lower-case hex digits: the capitals of A1B2C3, the missing digit of a1b2c
    // and the g in a1b2cg each lead to no owner.
    const struct {
        PoolSong song;
        std::vector<EcoSync::PeerCaps> peers;
        std::optional<std::string> owner;
    } cases[] = {
        { song, {}, EcoRoom::ownerId("10.0.0.2") },
        { song, { elsewhere }, EcoRoom::ownerId("10.0.0.2") },
        { song, { elsewhere, peer }, "p9x2" },
        { { "10.0.0.2", "A1B2C3", "Upper" }, {}, std::nullopt },
        { { "10.0.0.2", "a1b2c", "Short" }, {}, std::nullopt },
        { { "10.0.0.2", "a1b2cg", "Not hex" }, {}, std::nullopt },
    };
    for (const auto& c : cases) {
        const std::optional<std::string> owner = RoomModel::ownerId(c.song, c.peers);
        EXPECT_EQ(owner, c.owner) << c.song.title;
        if (owner) {
            // Searches with the same peers, since an id such as p9x2 can be tied to its address
            // only through them.
            EXPECT_EQ(findPoolSong({ c.song }, c.peers, *owner, c.song.songID), c.song) << c.song.title;
        }
    }
}

} // namespace
} // namespace quillon
