#include "models/room_model.h"

#include "eco/eco_room_join_link.h"
#include "eco/eco_room_leave.h"
#include "support/room_network.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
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
    std::vector<std::string> events;
    RoomModel model { time.main(), [this](const std::string& event,
                                          const std::map<std::string, RoomModel::TrackValue>& properties) {
                         std::string line = event;
                         for (const auto& [key, value] : properties) {
                             line += " " + key + "=";
                             line += std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                                                 : std::to_string(std::get<int64_t>(value));
                         }
                         events.push_back(line);
                     } };
    int changeCount = 0;
    Observable::Token changes;
};

TEST_F(RoomModelTest, UnattachedModelHasNoParty)
{
    EXPECT_FALSE(model.startRoom());
    EXPECT_EQ(model.notice(), RoomModel::kNotAvailable);
    model.clearNotice();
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
    std::string typed = code.substr(0, 3) + "-" + code.substr(3);
    for (char& c : typed)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
    model.join(*EcoRoom::JoinLink::build(code, "10.0.0.77", 8765, std::nullopt, true), "code", { { kHostIp, 8765 } },
               'c');
    EXPECT_TRUE(model.busy());
    settle(6s);
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.state());
    EXPECT_EQ(model.notice(), RoomModel::kNotFound);
    EXPECT_TRUE(tracked("room_join_fail reason=timeout"));
}

TEST_F(RoomModelTest, UnreadableTextLeavesBusyAndTheEngineAlone)
{
    attachDesktop();
    model.setBusy(true);
    model.join("ABC-10", "code", { { kHostIp, 8765 } }, 'c');
    EXPECT_EQ(model.notice(), RoomModel::kBadCode);
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(events, std::vector<std::string> { "room_join_fail reason=bad_code" });
    settle();
    EXPECT_FALSE(desktop.engine->state());
    EXPECT_EQ(network.datagramsSent(), 0u);
}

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
    desktop.engine->requestQueueOp("a001", "00aa11", 'a');
    desktop.engine->requestQueueOp("a001", "00aa22", 'n');
    desktop.engine->requestQueueOp("a001", "00aa11", 'r');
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
    ASSERT_TRUE(desktop.engine->create());
    attachDesktop();
    EXPECT_EQ(model.state(), desktop.engine->state()); // copied at once
    model.attach(desktop.engine);                     // the same engine: nothing happens
    desktop.engine->leave();
    time.runReady();
    EXPECT_FALSE(model.state());
    EXPECT_EQ(events, std::vector<std::string> { "room_leave members=1 seconds=0" }); // reported once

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
    auto gone = std::make_unique<RoomModel>(time.main(), nullptr);
    gone->attach(desktop.engine);
    ASSERT_TRUE(desktop.engine->create());
    gone.reset();
    time.runReady();
    desktop.engine->leave();
    time.runReady();
    SUCCEED();
}

} // namespace
} // namespace quillon
