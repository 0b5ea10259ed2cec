#include "eco/eco_room_manager.h"

#include "eco/room_engine_test.h"
#include "support/room_network.h"

namespace quillon::test {
namespace {

using Event = EcoRoomEvent;

class EcoRoomRosterTest : public RoomEngineTest {};

// A phone keeps a partial roster only while records keep coming, so every roster goes twice and
// the second pass fills the first one's holes.
TEST_F(EcoRoomRosterTest, RostersGoTwiceWhateverTheirSize)
{
    for (const size_t members : { size_t { 3 }, size_t { 41 }, size_t { 250 } }) {
        engine->leave();
        leadRoomOf(members - 2); // the leader and the joiner make up the rest
        advance(600);            // until the members' own streams are done
        forget();
        const double start = elapsed();
        deliver(ControlType::roomJoin, "10.0.0.50", joinText("n777"));
        settle();
        const auto records = sentOf(ControlType::roomMember, "10.0.0.50");
        ASSERT_EQ(records.size(), members * 2) << members;
        const double k = static_cast<double>(members);
        for (size_t j = 0; j < members; ++j) {
            EXPECT_NEAR(records[j].at - start, static_cast<double>(j) * 0.035, 1e-9);
            EXPECT_EQ(EcoRoom::Member::parse(records[j].text)->index, static_cast<int>(j + 1));
            EXPECT_NEAR(records[members + j].at - start, k * 0.035 + 0.06 + static_cast<double>(j) * 0.035, 1e-9);
            EXPECT_EQ(records[members + j].text, records[j].text);
        }
    }
}

TEST_F(EcoRoomRosterTest, AtMostEightStreamsRunAndTheNinthWaits)
{
    leadRoomOf(50);
    for (size_t i = 0; i < 9; ++i)
        deliver(ControlType::roomJoin, "10.0.3." + std::to_string(i + 2), joinText("n" + std::to_string(100 + i)));
    // Stream i (from 0) holds 52 + i records, twice, and then the 8 - i joins after its
    // snapshot, twice: 60 records and two gaps of 0.06 s for each of the first eight.
    const double busy = 2 * 60 * 0.035 + 2 * 0.06;
    advance(busy - 0.01);
    EXPECT_TRUE(sentOf(ControlType::roomMember, "10.0.3.10").empty()); // the ninth joiner
    EXPECT_FALSE(sentOf(ControlType::roomMember, "10.0.3.9").empty());
    advance(0.02);
    const auto ninth = sentOf(ControlType::roomMember, "10.0.3.10");
    ASSERT_FALSE(ninth.empty());
    EXPECT_NEAR(ninth[0].at - sentOf(ControlType::roomMember, "10.0.3.2")[0].at, busy, 1e-6);
    // A member already queued or streamed gets no second stream.
    deliver(ControlType::roomJoin, "10.0.3.10", joinText("n108"));
    settle();
    EXPECT_EQ(sentOf(ControlType::roomMember, "10.0.3.10").size(), 120u); // 60 records, twice
}

// A phone assembles a stream from its snapshot and replays only what came after its assembly
// began, so the changes made while the stream ran go to it again once the stream has ended, as
// they are when they go.
TEST_F(EcoRoomRosterTest, AStreamEndsWithEveryChangeSinceItsSnapshot)
{
    leadRoomOf(3);
    const double start = elapsed();
    deliver(ControlType::roomJoin, "10.0.0.50", joinText("n777")); // 5 records, twice: 0.41 s
    advance(0.1);
    deliver(ControlType::roomJoin, memberIp(0), joinText(memberId(0), "Renamed"));
    deliver(ControlType::roomLeave, memberIp(1), std::string(kCode) + "|" + memberId(1) + "|l");
    deliver(ControlType::roomJoin, "10.0.0.51", joinText("n888"));
    advance(0.1);
    deliver(ControlType::roomJoin, memberIp(0), joinText(memberId(0), "Again"));
    settle();

    std::vector<Sent> catchUp;
    for (const Sent& s : sentOf(ControlType::roomMember, "10.0.0.50")) {
        if (s.at - start > 0.4 && EcoRoom::Member::parse(s.text)->index == 0)
            catchUp.push_back(s);
    }
    // By id, each as it stands when it goes, twice; five members are left.
    const std::vector<std::string> expected { recordText(0, 5, "n888", "10.0.0.51"),
                                              recordText(0, 5, memberId(0), memberIp(0), 'r', "Again"),
                                              recordText(0, 5, memberId(1), memberIp(1), 'x', "P1") };
    ASSERT_EQ(catchUp.size(), 6u);
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(catchUp[j].text, expected[j]) << j;
        EXPECT_EQ(catchUp[3 + j].text, expected[j]) << j;
        EXPECT_NEAR(catchUp[j].at - start, 10 * 0.035 + 0.06 + static_cast<double>(j) * 0.035, 1e-9);
        EXPECT_NEAR(catchUp[3 + j].at - catchUp[j].at, 3 * 0.035 + 0.06, 1e-9);
    }
}

TEST_F(EcoRoomRosterTest, RecordsOnlyFromTheLeaderAndNeverAtTheLeader)
{
    joinLeadersRoom();
    deliver(ControlType::roomMember, "10.0.0.77", recordText(0, 3, "n777", "10.0.0.77"));
    EXPECT_EQ(room().members.size(), 2u);
    EXPECT_TRUE(states.empty());

    engine->leave();
    leadRoomOf(1);
    deliver(ControlType::roomMember, memberIp(0), recordText(0, 3, "n777", "10.0.0.77"));
    deliver(ControlType::roomMember, kSelfIp, recordText(0, 3, "n777", "10.0.0.77"));
    EXPECT_EQ(room().members.size(), 2u);
}

TEST_F(EcoRoomRosterTest, AssemblyFollowsIndexOrderAndKeepsKnownPortsAndNames)
{
    joinLeadersRoom();
    // The leader entry came from its welcome with port 8765 and no name; give it a name first.
    deliver(ControlType::roomMember, kLeaderIp, recordText(0, 2, kLeaderId, kLeaderIp, 'c', "Host"));
    forget();
    deliver(ControlType::roomMember, kLeaderIp, recordText(3, 3, "n777", "10.0.0.77", 'd', "New"));
    deliver(ControlType::roomMember, kLeaderIp, recordText(1, 3, kSelfId, kSelfIp, 'c', ""));
    EXPECT_TRUE(states.empty()); // nothing changes before the last record
    deliver(ControlType::roomMember, kLeaderIp, recordText(2, 3, kLeaderId, kLeaderIp, 'c', ""));
    const EcoRoomState assembled = room();
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kSelfId, kLeaderId, "n777" }));
    EXPECT_EQ(assembled.members[0].name, kSelfName); // empty name keeps the known one
    EXPECT_EQ(assembled.members[1].name, "Host");
    EXPECT_EQ(assembled.members[2].port, 8765);
    EXPECT_EQ(assembled.members[2].role, 'd');
    EXPECT_EQ(states.size(), 1u);
}

TEST_F(EcoRoomRosterTest, AnotherTotalRestartsTheAssembly)
{
    joinLeadersRoom();
    deliver(ControlType::roomMember, kLeaderIp, recordText(1, 3, kSelfId, kSelfIp));
    deliver(ControlType::roomMember, kLeaderIp, recordText(2, 3, "n777", "10.0.0.77"));
    deliver(ControlType::roomMember, kLeaderIp, recordText(1, 2, kSelfId, kSelfIp));
    deliver(ControlType::roomMember, kLeaderIp, recordText(3, 3, kLeaderId, kLeaderIp)); // restarts again
    EXPECT_EQ(room().members.size(), 2u);
    deliver(ControlType::roomMember, kLeaderIp, recordText(1, 3, kSelfId, kSelfIp));
    deliver(ControlType::roomMember, kLeaderIp, recordText(2, 3, "n888", "10.0.0.88"));
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kSelfId, "n888", kLeaderId }));
}

TEST_F(EcoRoomRosterTest, ARosterWithoutThisDeviceIsDiscarded)
{
    joinLeadersRoom();
    streamRoster({ { kLeaderId, kLeaderIp }, { "n777", "10.0.0.77" } });
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kSelfId, kLeaderId }));
    EXPECT_TRUE(states.empty());
}

TEST_F(EcoRoomRosterTest, TheLeaderKeepsTheAddressItIsHeardFrom)
{
    // A leader that knows no address of its own lists itself as the wildcard.
    joinLeadersRoom();
    streamRoster({ { kLeaderId, "0.0.0.0" }, { kSelfId, kSelfIp } });
    EXPECT_EQ(room().leader()->ip, kLeaderIp);
    deliver(ControlType::roomMember, kLeaderIp, recordText(0, 3, kLeaderId, "10.9.9.9", 'c', "Host"));
    EXPECT_EQ(room().leader()->ip, kLeaderIp);
    EXPECT_EQ(room().leader()->name, "Host");
    // So its later records still count, and requests still reach it.
    deliver(ControlType::roomMember, kLeaderIp, recordText(0, 3, "n777", "10.0.0.77"));
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kLeaderId, kSelfId, "n777" }));
    engine->requestQueueOp("xvdm", "c0ffee", 'a');
    ASSERT_FALSE(sentOf(ControlType::roomQueueRequest).empty());
    EXPECT_EQ(sentOf(ControlType::roomQueueRequest)[0].ip, kLeaderIp);
}

TEST_F(EcoRoomRosterTest, SingleRecordsApplyAtOnceAndCannotRemoveSelfOrLeader)
{
    joinLeadersRoom();
    deliver(ControlType::roomMember, kLeaderIp, recordText(0, 3, "n777", "10.0.0.77", 'r', "Neu"));
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kSelfId, kLeaderId, "n777" }));
    EXPECT_EQ(room().members[2].port, 8765);
    deliver(ControlType::roomMember, kLeaderIp, recordText(0, 3, "n777", "10.0.0.78", 'd', ""));
    EXPECT_EQ(room().members[2].name, "Neu");
    EXPECT_EQ(room().members[2].ip, "10.0.0.78");
    deliver(ControlType::roomMember, kLeaderIp, recordText(0, 2, kSelfId, kSelfIp, 'x'));
    deliver(ControlType::roomMember, kLeaderIp, recordText(0, 2, kLeaderId, kLeaderIp, 'x'));
    EXPECT_EQ(room().members.size(), 3u);
    deliver(ControlType::roomMember, kLeaderIp, recordText(0, 2, "n777", "10.0.0.78", 'x'));
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kSelfId, kLeaderId }));
    EXPECT_EQ(states.size(), 5u); // every single record reports, also when it changed nothing
}

TEST_F(EcoRoomRosterTest, ASingleRecordDuringAnAssemblyIsAppliedAgainAfterIt)
{
    joinLeadersRoom();
    deliver(ControlType::roomMember, kLeaderIp, recordText(1, 3, kSelfId, kSelfIp));
    deliver(ControlType::roomMember, kLeaderIp, recordText(0, 4, "n999", "10.0.0.99"));
    EXPECT_EQ(room().members.back().id, "n999"); // at once
    deliver(ControlType::roomMember, kLeaderIp, recordText(2, 3, kLeaderId, kLeaderIp));
    deliver(ControlType::roomMember, kLeaderIp, recordText(3, 3, "n777", "10.0.0.77"));
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kSelfId, kLeaderId, "n777", "n999" }));
}

// The leader streams a roster of 40 or fewer twice from one snapshot. A change that arrives
// between the two copies must survive the second one.
TEST_F(EcoRoomRosterTest, ARepeatedRosterStreamDoesNotRevertNewerRecords)
{
    joinLeadersRoom();
    const std::vector<std::pair<std::string, std::string>> snapshot { { kLeaderId, kLeaderIp }, { kSelfId, kSelfIp },
                                                                      { "n777", "10.0.0.77" } };
    streamRoster(snapshot); // first pass
    advance(0.05);
    deliver(ControlType::roomMember, kLeaderIp, recordText(0, 4, "n888", "10.0.0.88"));  // joined meanwhile
    deliver(ControlType::roomMember, kLeaderIp, recordText(0, 3, "n777", "10.0.0.77", 'x')); // left meanwhile
    advance(0.05);
    streamRoster(snapshot); // second pass, same snapshot
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kLeaderId, kSelfId, "n888" }));

    // Records older than the replay window are not applied again.
    advance(16);
    deliver(ControlType::roomMember, kLeaderIp, recordText(0, 4, "n999", "10.0.0.99"));
    advance(16);
    streamRoster(snapshot);
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kLeaderId, kSelfId, "n777" }));
}

TEST_F(EcoRoomRosterTest, HeartbeatSpreadsOverFiveSeconds)
{
    const struct {
        size_t others;
        double step;
    } cases[] = { { 10, 0.1 }, { 100, 0.05 }, { 249, 5.0 / 249 } };
    for (const auto& c : cases) {
        engine->leave();
        leadRoomOf(c.others);
        advance(600); // past the members' streams and the checks that follow them
        for (size_t i = 0; i < c.others; ++i)
            engine->touch(memberIp(i)); // heard, so not dropped as silent
        forget();
        tick();
        settle();
        const auto welcomes = sentOf(ControlType::roomWelcome);
        ASSERT_EQ(welcomes.size(), c.others) << c.others;
        EXPECT_NEAR(welcomes[1].at - welcomes[0].at, c.step, 1e-6) << c.others;
        EXPECT_NEAR(welcomes.back().at - welcomes[0].at, c.step * static_cast<double>(c.others - 1), 1e-5);
        const EcoRoomState led = room();
        std::vector<std::string_view> ids;
        for (const EcoRoomMember& member : led.members)
            ids.push_back(member.id);
        EXPECT_EQ(welcomes[0].text, EcoRoom::encodeWelcome({ kCode, kSelfId, static_cast<int64_t>(c.others + 1),
                                                             EcoRoom::rosterDigest(ids) }));
    }
}

TEST_F(EcoRoomRosterTest, AnElectedLeaderBumpsTheQueueVersionAndSpeaksUp)
{
    joinLeadersRoom();
    deliver(ControlType::roomQueueChunk, kLeaderIp, "7|1/1|ab12c0ffee");
    streamRoster({ { kLeaderId, kLeaderIp }, { "n777", "10.0.0.77" }, { kSelfId, kSelfIp } });
    forget();
    deliver(ControlType::roomLeave, kLeaderIp, std::string(kCode) + "|" + kLeaderId + "|l");
    EXPECT_TRUE(room().isLeader()); // m500 sorts before n777
    EXPECT_EQ(events.back(), Event::leaderChanged(kSelfId));
    settle();
    EXPECT_EQ(sentOf(ControlType::roomWelcome, "10.0.0.77").size(), 1u);
    const auto chunks = sentOf(ControlType::roomQueueChunk, "10.0.0.77");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].text, "8|1/1|ab12c0ffee");
}

} // namespace
} // namespace quillon::test

namespace quillon::test {
namespace {

// Eight devices join one leader at the same moment: each roster stream is a snapshot that lacks
// the later joiners, who arrive as single-member records between the stream's two copies.
TEST(EcoRoomRosterNetwork, SimultaneousJoinersAgreeOnTheRosterOnceTheirStreamsEnd)
{
    VirtualTime time;
    RoomNetwork network(time, {});
    RoomNetwork::Device& leader = network.add("a000", "10.0.0.1");
    for (int i = 1; i <= 8; ++i)
        network.add("b00" + std::to_string(i), "10.0.0." + std::to_string(i + 1));
    network.startTicking();
    const std::string code = leader.engine->create()->code;
    for (size_t i = 1; i < network.size(); ++i)
        ASSERT_TRUE(network.device(i).engine->join(code, { { leader.ip, 8765 } }, 'r'));

    time.advance(std::chrono::milliseconds(1500)); // streams of 9 records, twice: 0.69 s
    const int64_t digest = RoomNetwork::digestOf(*leader.room);
    for (size_t i = 1; i < network.size(); ++i) {
        const RoomNetwork::Device& member = network.device(i);
        ASSERT_TRUE(member.room) << member.id;
        EXPECT_EQ(member.room->members.size(), 9u) << member.id;
        EXPECT_EQ(RoomNetwork::digestOf(*member.room), digest) << member.id;
    }
}

} // namespace
} // namespace quillon::test
