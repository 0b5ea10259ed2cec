/*
 * Drives a room engine through creating, joining, leaving, kicking and observing, and compares its
 * reports and messages with exact expected values. Calls on engine leave traces in the fixture's
 * log, states, events and sent, which the checks then read. Tests that judge a single step call
 * forget() just before it, so traces of the setup do not count. Sending is spread over time, so
 * advance() has to run before sentOf() holds the complete set of messages.
 */
#include "eco/eco_room_manager.h"

#include "eco/eco_room_leave.h"
#include "eco/room_engine_test.h"

namespace quillon::test {
namespace {

using Event = EcoRoomEvent;

class EcoRoomManagerTest : public RoomEngineTest {};

TEST_F(EcoRoomManagerTest, CreateLeadsANewRoomAndReportsStateThenEvent)
{
    const auto created = engine->create();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->code, kCode);
    EXPECT_EQ(created->leaderId, kSelfId);
    EXPECT_TRUE(created->joined && created->isLeader());
    ASSERT_EQ(created->members.size(), 1u);
    // seenAt is compared with itself, which takes it out of the comparison while the other fields
    // stay exact.
    EXPECT_EQ(created->members[0], (EcoRoomMember { kSelfId, kSelfIp, 8765, kSelfName, 'c', created->members[0].seenAt }));
    EXPECT_EQ(log, (std::vector<std::string> { "state", "event" }));
    EXPECT_EQ(events, std::vector<Event> { Event::created(kCode) });
    EXPECT_EQ(states.back(), created);

    forget();
    EXPECT_EQ(engine->create(), std::nullopt); // a room exists: nothing, no event
    EXPECT_TRUE(log.empty());
}

TEST_F(EcoRoomManagerTest, CreateRefusesWhileRoomsAreOffOrAJoinIsPending)
{
    enabled = false;
    EXPECT_EQ(engine->create(), std::nullopt);
    enabled = true;
    // The join is still waiting for a welcome, and that makes create() refuse. forget() then
    // removes the state the join itself reported.
    ASSERT_TRUE(engine->join("abc-1o2", { { "10.0.0.7", 8765 } }, 'r'));
    forget();
    EXPECT_EQ(engine->create(), std::nullopt);
    EXPECT_TRUE(log.empty());
}

TEST_F(EcoRoomManagerTest, CreateWithoutAnAddressListsTheWildcard)
{
    EcoRoomManager::Hooks hooks;
    hooks.selfName = [] { return std::string("Desk"); };
    // With no own address, create() still succeeds and lists the member under 0.0.0.0. The later
    // hook drops its task, so nothing this engine delays will run.
    hooks.selfIp = [] { return std::optional<std::string>(); };
    hooks.enabled = [] { return true; };
    hooks.send = [](ControlType, const std::string&, uint16_t, const std::string&) {};
    hooks.later = [](std::chrono::microseconds, Task) {};
    hooks.randomBits = [] { return 0u; };
    hooks.announceTargets = [] { return std::vector<EcoRoomManager::Address> {}; };
    const auto other = EcoRoomManager::make("b000", std::move(hooks), time);
    EXPECT_EQ(other->create()->members.at(0).ip, "0.0.0.0");
}

TEST_F(EcoRoomManagerTest, JoinFailuresAreReportedOnlyAsEvents)
{
    const struct {
        const char* name;
        bool roomsOn;
        bool inRoom;
        const char* code;
        char role;
        size_t candidates;
        const char* reason;
    } cases[] = {
        { "rooms off", false, false, "ABC102", 'r', 1, "disabled" },
        { "not a code", true, false, "ABC10", 'r', 1, "bad_code" },
        { "already in a room", true, true, "ABC102", 'r', 1, "bad_code" },
        { "role that cannot be sent", true, false, "ABC102", 'x', 1, "bad_code" },
        { "nobody to ask", true, false, "ABC102", 'r', 0, "not_found" },
    };
    for (const auto& c : cases) {
        // The room of an earlier case would otherwise still be there. enabled changes only after
        // create(), which refuses while rooms are off.
        engine->leave();
        if (c.inRoom)
            engine->create();
        forget();
        enabled = c.roomsOn;
        const std::vector<EcoRoomManager::Address> candidates(c.candidates, { "10.0.0.7", 8765 });
        EXPECT_FALSE(engine->join(c.code, candidates, c.role)) << c.name;
        EXPECT_EQ(events, std::vector<Event> { Event::joinFailed(c.reason) }) << c.name;
        EXPECT_TRUE(states.empty()) << c.name;
        EXPECT_TRUE(sent.empty()) << c.name;
        enabled = true;
    }
}

TEST_F(EcoRoomManagerTest, JoinAsksTheFirst24CandidatesTwice)
{
    std::vector<EcoRoomManager::Address> candidates;
    for (size_t i = 0; i < 30; ++i)
        candidates.push_back({ memberIp(i), static_cast<uint16_t>(9000 + i) });
    ASSERT_TRUE(engine->join(" 3nqk-8n ", candidates, 'd'));
    ASSERT_EQ(states.size(), 1u);
    // The typed text is normalized first: the outer spaces and the hyphen go and the letters are
    // upper-cased, giving 3NQK8N. Until a welcome arrives, the room has no leader and lists only
    // the joiner.
    EXPECT_EQ(states[0]->code, kCode);
    EXPECT_FALSE(states[0]->joined);
    EXPECT_EQ(states[0]->leaderId, "");
    ASSERT_EQ(states[0]->members.size(), 1u);
    EXPECT_EQ(states[0]->members[0], (EcoRoomMember { kSelfId, kSelfIp, 8765, kSelfName, 'd', states[0]->members[0].seenAt }));
    advance(1);
    const auto joins = sentOf(ControlType::roomJoin);
    // 24 candidates times two passes. The whole first pass goes out at 0 with no stagger, and the
    // second follows 60 ms later in the same order.
    ASSERT_EQ(joins.size(), 48u);
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(joins[i].ip, memberIp(i));
        EXPECT_EQ(joins[i].port, 9000 + i);
        EXPECT_EQ(joins[i].at, 0);
        EXPECT_EQ(joins[i].text, joinText(kSelfId, kSelfName, 'd'));
        EXPECT_EQ(joins[24 + i].ip, memberIp(i));
        EXPECT_NEAR(joins[24 + i].at, 0.06, 1e-9);
    }
}

TEST_F(EcoRoomManagerTest, WelcomeFromAnyAddressCompletesAJoinOfSeveralCandidates)
{
    ASSERT_TRUE(engine->join(kCode, { { "10.0.0.7", 8765 }, { "10.0.0.8", 8765 } }, 'r'));
    deliver(ControlType::roomWelcome, "10.0.0.99", EcoRoom::encodeWelcome({ kCode, kLeaderId, 2, 0 }).value(), 7000);
    const EcoRoomState joined = room();
    EXPECT_TRUE(joined.joined);
    EXPECT_EQ(joined.leaderId, kLeaderId);
    EXPECT_EQ(joined.leader()->ip, "10.0.0.99");
    EXPECT_EQ(joined.leader()->port, 7000);
    EXPECT_EQ(events.back(), Event::joined(kCode));
}

TEST_F(EcoRoomManagerTest, LeaveWhileJoiningSendsNothingAndReportsNoEvent)
{
    ASSERT_TRUE(engine->join(kCode, { { kLeaderIp, 8765 } }, 'r'));
    advance(0.1); // past the second copy of the request
    forget();
    engine->leave();
    advance(1);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(states, std::vector<std::optional<EcoRoomState>> { std::nullopt });
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(engine->state(), std::nullopt);
}

TEST_F(EcoRoomManagerTest, LeaveReportsTimeAndMembersAndTellsTheOthers)
{
    leadRoomOf(3);
    advance(41.7);
    engine->leave();
    EXPECT_EQ(log, (std::vector<std::string> { "state none", "event" }));
    // The 71.7 s are cut to 71, not rounded, and the 4 counts the leader with the three others.
    EXPECT_EQ(events, std::vector<Event> { Event::left(71, 4) }); // 30 s settling + 41.7 s
    advance(1);
    const auto leaves = sentOf(ControlType::roomLeave);
    ASSERT_EQ(leaves.size(), 6u); // three others, two passes
    for (const Sent& s : leaves)
        EXPECT_EQ(s.text, std::string(kCode) + "|" + kSelfId + "|l");
}

TEST_F(EcoRoomManagerTest, FanoutStaggersByEightAndRepeatsOnlyForSmallRooms)
{
    // Recipient i is due at (i / 8) * 2 ms. With 15 others the last has i = 14 and goes at 2 ms;
    // the second pass starts after both groups' slots (4 ms) plus 60 ms. With 40 the last is in
    // group 4, at 8 ms. 15 others still get a second pass and 16 do not, which -1 marks.
    const struct {
        size_t others;
        size_t copies;
        double lastFirstPass;
        double secondPassStart;
    } cases[] = {
        { 15, 30, 0.002, 0.004 + 0.06 },
        { 16, 16, 0.002, -1 },
        { 40, 40, 0.008, -1 },
    };
    for (const auto& c : cases) {
        engine->leave();
        leadRoomOf(c.others);
        const double start = elapsed();
        engine->leave();
        advance(1);
        const auto leaves = sentOf(ControlType::roomLeave);
        ASSERT_EQ(leaves.size(), c.copies) << c.others;
        for (size_t i = 0; i < c.others; ++i)
            EXPECT_NEAR(leaves[i].at - start, static_cast<double>(i / 8) * 0.002, 1e-9) << c.others << " " << i;
        EXPECT_NEAR(leaves[c.others - 1].at - start, c.lastFirstPass, 1e-9);
        if (c.secondPassStart > 0) {
            EXPECT_NEAR(leaves[c.others].at - start, c.secondPassStart, 1e-9);
        }
    }
}

TEST_F(EcoRoomManagerTest, KickTellsTheMemberTwiceAndTheOthersOnce)
{
    leadRoomOf(2);
    engine->kick(memberId(0));
    advance(1);
    const auto kicks = sentOf(ControlType::roomLeave);
    ASSERT_EQ(kicks.size(), 2u);
    for (const Sent& s : kicks) {
        EXPECT_EQ(s.ip, memberIp(0));
        EXPECT_EQ(s.text, std::string(kCode) + "|" + kSelfId + "|k"); // the leader's own id
    }
    EXPECT_NEAR(kicks[1].at - kicks[0].at, 0.06, 1e-9);
    const auto removals = sentOf(ControlType::roomMember);
    ASSERT_EQ(removals.size(), 2u); // one other member, two passes
    EXPECT_EQ(removals[0].ip, memberIp(1));
    // The removal goes out as a single member record with index 0 and role x. Its total of 2 is
    // already the count without the kicked member.
    EXPECT_EQ(removals[0].text, recordText(0, 2, memberId(0), memberIp(0), 'x', "P0"));
    EXPECT_EQ(events, std::vector<Event> { Event::memberLeft(memberId(0)) });
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kSelfId, memberId(1) }));

    forget();
    // Neither the leader's own id nor an unknown id can be kicked; both calls do nothing.
    engine->kick(kSelfId);
    engine->kick("zzzz");
    advance(1);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(EcoRoomManagerTest, ObserveHandsOverTheRoomAndCallbacksAtOnce)
{
    engine->create();
    std::vector<std::optional<EcoRoomState>> seen;
    // The current room comes back as the return value and is not passed to the callback, so seen
    // holds only the later change.
    const auto current = engine->observe([&](const std::optional<EcoRoomState>& room) { seen.push_back(room); }, {});
    ASSERT_TRUE(current);
    EXPECT_EQ(current->code, kCode);
    engine->leave();
    EXPECT_EQ(seen, std::vector<std::optional<EcoRoomState>> { std::nullopt });
}

TEST_F(EcoRoomManagerTest, ScheduledWorkDoesNothingOnceTheEngineIsGone)
{
    leadRoomOf(2);
    engine->leave();
    engine.reset();
    advance(1); // the second copies of the leave find no engine
    // Two others and two passes would make four messages. None appears, so the first pass too was
    // still waiting as scheduled work when the engine went.
    EXPECT_EQ(sentOf(ControlType::roomLeave).size(), 0u);
}

} // namespace
} // namespace quillon::test
