#include "eco/eco_room_manager.h"

#include "eco/room_engine_test.h"

#include <functional>

namespace quillon::test {
namespace {

using Event = EcoRoomEvent;

class EcoRoomMessagesTest : public RoomEngineTest {
protected:
    std::string welcomeText(int64_t count, int64_t digest, const std::string& leader = kLeaderId)
    {
        return EcoRoom::encodeWelcome({ kCode, leader, count, digest }).value();
    }
    int64_t digestOf(std::vector<std::string_view> ids) { return EcoRoom::rosterDigest(std::move(ids)); }
    // Numbered records of roster streams sent to `ip`, single-member records left out.
    size_t rosterRecordsTo(const std::string& ip) const
    {
        const auto records = sentOf(ControlType::roomMember, ip);
        return static_cast<size_t>(std::count_if(records.begin(), records.end(), [](const Sent& s) {
            return EcoRoom::Member::parse(s.text)->index > 0;
        }));
    }
};

TEST_F(EcoRoomMessagesTest, LeaderAdmitsANewMemberWithWelcomeRosterAndQueue)
{
    leadRoomOf(1);
    deliver(ControlType::roomJoin, "10.0.0.50", joinText("n777", "Neu", 'd'), 9100);
    EXPECT_EQ(events, std::vector<Event> { Event::memberJoined("n777", "Neu") });
    EXPECT_EQ(room().members.back(), (EcoRoomMember { "n777", "10.0.0.50", 9100, "Neu", 'd', room().members.back().seenAt }));
    settle();

    // Twice now, and once more 16 s after the roster stream (3 records, twice) has ended, when
    // a phone whose assembly has holes may ask for a resync.
    const auto welcomes = sentOf(ControlType::roomWelcome);
    ASSERT_EQ(welcomes.size(), 3u);
    EXPECT_EQ(welcomes[0].port, 9100);
    EXPECT_EQ(welcomes[0].text, welcomeText(3, digestOf({ kSelfId, memberId(0), "n777" }), kSelfId));
    EXPECT_EQ(welcomes[2].text, welcomes[0].text);
    EXPECT_NEAR(welcomes[2].at - welcomes[0].at, 6 * 0.035 + 0.06 + 16, 1e-6);
    // Three records, twice, to the joiner only.
    EXPECT_EQ(sentOf(ControlType::roomMember, "10.0.0.50").size(), 6u);
    // The other member hears of the newcomer, twice in a small room.
    const auto upserts = sentOf(ControlType::roomMember, memberIp(0));
    ASSERT_EQ(upserts.size(), 2u);
    EXPECT_EQ(upserts[0].text, recordText(0, 3, "n777", "10.0.0.50", 'd', "Neu"));
    // The joiner always gets the queue, here empty, twice.
    const auto chunks = sentOf(ControlType::roomQueueChunk, "10.0.0.50");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].text, "0|1/1|");
}

TEST_F(EcoRoomMessagesTest, AFullRoomRefusesNewIdsButReadmitsKnownOnes)
{
    leadRoomOf(249); // 250 with the leader
    deliver(ControlType::roomJoin, "10.9.9.9", joinText("n777"), 9100);
    advance(1);
    const auto refusals = sentOf(ControlType::roomLeave, "10.9.9.9");
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0].text, std::string(kCode) + "|" + kSelfId + "|k");
    EXPECT_TRUE(sentOf(ControlType::roomWelcome).empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(room().members.size(), 250u);

    forget();
    deliver(ControlType::roomJoin, memberIp(7), joinText(memberId(7), "P7"));
    EXPECT_EQ(sentOf(ControlType::roomWelcome, memberIp(7)).size(), 1u);
    EXPECT_TRUE(events.empty()); // not new, so no memberJoined
    EXPECT_EQ(room().members.size(), 250u);
}

TEST_F(EcoRoomMessagesTest, AJoinReplacesTheIdsOldEntryAndAnyOtherIdAtItsAddress)
{
    leadRoomOf(3);
    deliver(ControlType::roomJoin, "10.0.0.60", joinText(memberId(0), "P0"));
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kSelfId, memberId(1), memberId(2), memberId(0) }));
    EXPECT_EQ(room().members.back().ip, "10.0.0.60");
    forget();
    deliver(ControlType::roomJoin, memberIp(1), joinText("n777"));
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kSelfId, memberId(2), memberId(0), "n777" }));
    // The id that came back under a new one has left, for this device and for the others.
    EXPECT_EQ(events, (std::vector<Event> { Event::memberLeft(memberId(1)), Event::memberJoined("n777", "") }));
    advance(1);
    for (const std::string& ip : { memberIp(2), std::string("10.0.0.60") }) {
        const auto records = sentOf(ControlType::roomMember, ip);
        EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const Sent& s) {
            return s.text == recordText(0, 4, memberId(1), memberIp(1), 'x', "P1");
        })) << ip;
    }
}

TEST_F(EcoRoomMessagesTest, AJoinFromTheLeadersOwnAddressKeepsTheLeader)
{
    leadRoomOf(2);
    deliver(ControlType::roomJoin, kSelfIp, joinText("n777"));
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kSelfId, memberId(0), memberId(1), "n777" }));
    EXPECT_TRUE(room().isLeader());
    settle();
    // What the members are told still lists the leader.
    const auto welcome = EcoRoom::parseWelcome(sentOf(ControlType::roomWelcome, kSelfIp).at(0).text);
    EXPECT_EQ(welcome->count, 4);
    EXPECT_EQ(welcome->digest, digestOf({ kSelfId, memberId(0), memberId(1), "n777" }));
}

TEST_F(EcoRoomMessagesTest, ARejoinWithANewNameIsSpreadButNotReported)
{
    leadRoomOf(2);
    deliver(ControlType::roomJoin, memberIp(0), joinText(memberId(0), "P0"));
    settle();
    EXPECT_TRUE(sentOf(ControlType::roomMember, memberIp(1)).empty()); // nothing changed
    deliver(ControlType::roomJoin, memberIp(0), joinText(memberId(0), "Renamed", 'c'));
    settle();
    EXPECT_TRUE(events.empty());
    const auto upserts = sentOf(ControlType::roomMember, memberIp(1));
    ASSERT_EQ(upserts.size(), 2u);
    EXPECT_EQ(upserts[0].text, recordText(0, 3, memberId(0), memberIp(0), 'c', "Renamed"));
}

// Anyone who knows the code can point a join at any address. An address draws one roster
// stream at a time, and one per 30 s unless the join is a rejoin (below).
TEST_F(EcoRoomMessagesTest, AnAddressDrawsOneRosterStreamAtATime)
{
    leadRoomOf(2);
    deliver(ControlType::roomJoin, "10.0.0.50", joinText("n777"));
    deliver(ControlType::roomJoin, "10.0.0.50", joinText("n888")); // takes the address over
    settle();
    EXPECT_EQ(rosterRecordsTo("10.0.0.50"), 8u); // n777's stream: 4 records, twice

    // A stream still queued goes to whoever the address holds when it starts.
    forget();
    for (size_t i = 0; i < 8; ++i)
        deliver(ControlType::roomJoin, "10.0.3." + std::to_string(i + 2), joinText("q00" + std::to_string(i)));
    deliver(ControlType::roomJoin, "10.0.0.60", joinText("n999"));
    deliver(ControlType::roomJoin, "10.0.0.60", joinText("n998"));
    settle();
    EXPECT_EQ(rosterRecordsTo("10.0.0.60"), 2 * room().members.size());
    const auto records = sentOf(ControlType::roomMember, "10.0.0.60");
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const Sent& s) {
        const auto record = EcoRoom::Member::parse(s.text);
        return record->index > 0 && record->id == "n998";
    }));
}

TEST_F(EcoRoomMessagesTest, AnAddressDrawsOneRosterStreamPerThirtySecondsForNewIds)
{
    leadRoomOf(1);
    deliver(ControlType::roomJoin, "10.0.0.50", joinText("n777"));
    advance(29.9);
    EXPECT_EQ(rosterRecordsTo("10.0.0.50"), 6u);
    forget();
    deliver(ControlType::roomJoin, "10.0.0.50", joinText("n888"));
    advance(0.07);
    // Welcomed, but not streamed to again.
    EXPECT_EQ(sentOf(ControlType::roomWelcome, "10.0.0.50").size(), 2u);
    EXPECT_EQ(rosterRecordsTo("10.0.0.50"), 0u);
    advance(0.03);
    deliver(ControlType::roomJoin, "10.0.0.50", joinText("n999"));
    settle();
    EXPECT_EQ(rosterRecordsTo("10.0.0.50"), 6u);
}

// A phone comes back from where it was heard when its app restarts, or a second after its user
// left or was kicked by mistake: it has no roster and draws one at once, however recent the last
// stream to its address. A new id there, or the id from another address, waits out the 30 s.
TEST_F(EcoRoomMessagesTest, ARejoinFromWhereItsIdWasHeardDrawsItsRosterAtOnce)
{
    const std::string away = "10.0.0.50"; // where n777 is heard
    const std::string other = "10.0.0.51"; // where n888 is heard
    struct Case {
        const char* name;
        std::function<void()> before; // a second before the join
        std::string id;
        std::string ip;
        bool admitted;
        bool streamed;
    };
    const std::function<void()> leaves = [&] { deliver(ControlType::roomLeave, away, std::string(kCode) + "|n777|l"); };
    const std::vector<Case> cases {
        { "after leaving", leaves, "n777", away, true, true },
        { "after a kick", [&] { engine->kick("n777"); }, "n777", away, true, true },
        { "after an app restart", [] {}, "n777", away, true, true },
        { "after another id took its address", [&] { deliver(ControlType::roomJoin, away, joinText("n999")); }, "n777",
          away, true, true },
        { "a new id where one left", leaves, "n999", away, true, false },
        { "an id that left from elsewhere", leaves, "n777", other, true, false },
        { "an id still heard elsewhere", [&] { engine->touch(away); }, "n777", other, false, false },
    };
    for (const Case& c : cases) {
        leadRoomOf(1);
        deliver(ControlType::roomJoin, away, joinText("n777", "N7"));
        deliver(ControlType::roomJoin, other, joinText("n888", "N8"));
        advance(1); // both streams have ended
        c.before();
        advance(1);
        forget();
        deliver(ControlType::roomJoin, c.ip, joinText(c.id, "Back"), 9100);
        advance(2);
        EXPECT_EQ(room().memberWithId(c.id).has_value() && room().memberWithId(c.id)->ip == c.ip, c.admitted) << c.name;
        EXPECT_EQ(rosterRecordsTo(c.ip), c.streamed ? 2 * room().members.size() : 0u) << c.name;
        engine->leave();
    }
}

// Where a removed id was heard is kept as long as the spacing it lifts.
TEST_F(EcoRoomMessagesTest, ARemovedIdRejoinsAtOnceForThirtySecondsAfterItWent)
{
    for (const double gone : { 29.9, 30.1 }) {
        leadRoomOf(1);
        deliver(ControlType::roomJoin, "10.0.0.50", joinText("n777"));
        advance(1);
        deliver(ControlType::roomLeave, "10.0.0.50", std::string(kCode) + "|n777|l");
        advance(29.2);
        // A newcomer at the address, streamed to 30.2 s after n777 was, leaves again.
        deliver(ControlType::roomJoin, "10.0.0.50", joinText("n888"));
        advance(0.3);
        ASSERT_EQ(rosterRecordsTo("10.0.0.50"), 2 * 3u + 2 * 3u);
        deliver(ControlType::roomLeave, "10.0.0.50", std::string(kCode) + "|n888|l");
        advance(gone - 29.5);
        forget();
        deliver(ControlType::roomJoin, "10.0.0.50", joinText("n777"));
        advance(1);
        EXPECT_EQ(rosterRecordsTo("10.0.0.50") > 0, gone < 30) << gone;
        engine->leave();
    }
}

TEST_F(EcoRoomMessagesTest, AFloodOfRejoinsDrawsOneStreamAtATime)
{
    leadRoomOf(1);
    deliver(ControlType::roomJoin, "10.0.0.50", joinText("n777"));
    advance(1);
    forget();
    // 3 records, twice: each stream ends 0.27 s after it began.
    for (int i = 0; i < 20; ++i) {
        deliver(ControlType::roomJoin, "10.0.0.50", joinText("n777"));
        advance(0.01);
    }
    settle();
    EXPECT_EQ(rosterRecordsTo("10.0.0.50"), 6u);
    deliver(ControlType::roomJoin, "10.0.0.50", joinText("n777"));
    settle();
    EXPECT_EQ(rosterRecordsTo("10.0.0.50"), 12u);
}

// A phone that joins again within 0.06 s of its kick (or refusal) is welcomed before the repeat
// would reach it, and the repeat would then put it out of a room that lists it.
TEST_F(EcoRoomMessagesTest, AKicksRepeatSparesAnIdAdmittedSince)
{
    struct Case {
        double rejoinAfter; // seconds after the kick; below 0 for none
        size_t kicks;
    };
    for (const Case c : { Case { 0.03, 1 }, Case { 0.07, 2 }, Case { -1, 2 } }) {
        leadRoomOf(2);
        engine->kick(memberId(0));
        if (c.rejoinAfter >= 0) {
            advance(c.rejoinAfter);
            deliver(ControlType::roomJoin, memberIp(0), joinText(memberId(0)));
        }
        advance(1);
        EXPECT_EQ(sentOf(ControlType::roomLeave, memberIp(0)).size(), c.kicks) << c.rejoinAfter;
        EXPECT_EQ(room().memberWithId(memberId(0)).has_value(), c.rejoinAfter >= 0) << c.rejoinAfter;
        engine->leave();
    }

    leadRoomOf(249);
    deliver(ControlType::roomJoin, "10.9.9.9", joinText("n777")); // refused: 250 members
    advance(0.03);
    deliver(ControlType::roomLeave, memberIp(0), std::string(kCode) + "|" + memberId(0) + "|l");
    deliver(ControlType::roomJoin, "10.9.9.9", joinText("n777")); // its second copy finds a place
    advance(1);
    EXPECT_EQ(sentOf(ControlType::roomLeave, "10.9.9.9").size(), 1u);
    EXPECT_TRUE(room().memberWithId("n777"));
}

// A phone that really moved is silent at its old address; a stranger claiming the id of a
// member still heard is not admitted, and not answered either.
TEST_F(EcoRoomMessagesTest, AnIdHeardAtItsAddressCannotBeTakenFromAnother)
{
    leadRoomOf(1);
    engine->touch(memberIp(0));
    advance(29.9);
    deliver(ControlType::roomJoin, "10.0.0.60", joinText(memberId(0), "Thief"));
    advance(1);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(room().members[1].ip, memberIp(0));

    deliver(ControlType::roomJoin, "10.0.0.60", joinText(memberId(0), "Moved")); // 30.9 s of silence
    EXPECT_EQ(room().members[1].ip, "10.0.0.60");
    EXPECT_EQ(room().members[1].name, "Moved");
    EXPECT_EQ(sentOf(ControlType::roomWelcome, "10.0.0.60").size(), 1u);
}

TEST_F(EcoRoomMessagesTest, JoinsThatAreNotForThisLeaderAreIgnored)
{
    engine->create();
    forget();
    deliver(ControlType::roomJoin, "10.0.0.50", joinText("n777", "", 'r', "ABC102")); // another code
    deliver(ControlType::roomJoin, "10.0.0.50", joinText(kSelfId));                    // our own id
    deliver(ControlType::roomJoin, "10.0.0.50", "3NQK8N|n777|x|q");                      // broken
    settle();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(EcoRoomMessagesTest, AWelcomeFromTheWrongRoomOrAddressLeavesTheJoinPending)
{
    ASSERT_TRUE(engine->join(kCode, { { kLeaderIp, 8765 } }, 'c'));
    deliver(ControlType::roomWelcome, kLeaderIp, EcoRoom::encodeWelcome({ "ABC102", kLeaderId, 2, 0 }).value());
    deliver(ControlType::roomWelcome, "10.0.0.77", welcomeText(2, 0));
    deliver(ControlType::roomWelcome, kLeaderIp, welcomeText(2, 0, kSelfId)); // naming us as leader
    EXPECT_FALSE(room().joined);

    deliver(ControlType::roomWelcome, kLeaderIp, welcomeText(2, 0));
    const EcoRoomState joined = room();
    EXPECT_TRUE(joined.joined);
    ASSERT_EQ(joined.members.size(), 2u);
    EXPECT_EQ(joined.members[0].id, kSelfId);
    EXPECT_EQ(joined.members[1], (EcoRoomMember { kLeaderId, kLeaderIp, 8765, "", 'c', joined.members[1].seenAt }));
}

TEST_F(EcoRoomMessagesTest, AHeartbeatAsksForAResyncOnlyWhenNoneIsOnItsWay)
{
    joinLeadersRoom();
    const int64_t match = digestOf({ kSelfId, kLeaderId });
    deliver(ControlType::roomWelcome, kLeaderIp, welcomeText(2, match));
    deliver(ControlType::roomWelcome, kLeaderIp, welcomeText(3, match)); // within 15 s of joining
    advance(15);
    deliver(ControlType::roomWelcome, kLeaderIp, welcomeText(2, match));
    deliver(ControlType::roomWelcome, "10.0.0.77", welcomeText(3, match)); // not from the leader
    advance(3);
    EXPECT_TRUE(sentOf(ControlType::roomJoin).empty());

    deliver(ControlType::roomWelcome, kLeaderIp, welcomeText(3, match));
    advance(2); // sent within 0 to 1.999 s
    const auto resync = sentOf(ControlType::roomJoin);
    ASSERT_EQ(resync.size(), 1u);
    EXPECT_EQ(resync[0].ip, kLeaderIp);
    EXPECT_EQ(resync[0].text, joinText(kSelfId, kSelfName, 'c'));

    forget();
    advance(8); // 10 s since the last resync have not passed
    deliver(ControlType::roomWelcome, kLeaderIp, welcomeText(3, match));
    advance(1.5);
    deliver(ControlType::roomWelcome, kLeaderIp, welcomeText(3, match));
    advance(2);
    EXPECT_EQ(sentOf(ControlType::roomJoin).size(), 1u);
}

TEST_F(EcoRoomMessagesTest, AHeartbeatWaitsForAnOpenRosterAssembly)
{
    joinLeadersRoom();
    advance(20);
    deliver(ControlType::roomMember, kLeaderIp, recordText(1, 3, kLeaderId, kLeaderIp)); // assembly open
    advance(14);
    deliver(ControlType::roomWelcome, kLeaderIp, welcomeText(3, 1));
    advance(2);
    EXPECT_TRUE(sentOf(ControlType::roomJoin).empty());
    advance(1); // 15 s since the last record
    deliver(ControlType::roomWelcome, kLeaderIp, welcomeText(3, 1));
    advance(2);
    EXPECT_EQ(sentOf(ControlType::roomJoin).size(), 1u);
}

TEST_F(EcoRoomMessagesTest, KicksCountOnlyFromTheLeaderOrTheAskedAddress)
{
    const std::string kick = std::string(kCode) + "|zz99|k";
    joinLeadersRoom();
    deliver(ControlType::roomLeave, "10.0.0.77", kick);
    EXPECT_TRUE(room().joined);
    deliver(ControlType::roomLeave, kLeaderIp, kick); // the id field plays no part
    EXPECT_EQ(engine->state(), std::nullopt);
    EXPECT_EQ(log, (std::vector<std::string> { "state none", "event" }));
    EXPECT_EQ(events, std::vector<Event> { Event::kicked() });

    forget();
    ASSERT_TRUE(engine->join(kCode, { { "10.0.0.7", 8765 }, { "10.0.0.8", 8765 } }, 'r'));
    deliver(ControlType::roomLeave, "10.0.0.123", kick);
    EXPECT_EQ(engine->state(), std::nullopt);
    EXPECT_EQ(events.back(), Event::joinFailed("room_full"));

    forget();
    ASSERT_TRUE(engine->join(kCode, { { "10.0.0.7", 8765 } }, 'r'));
    deliver(ControlType::roomLeave, "10.0.0.8", kick);
    EXPECT_TRUE(engine->state());
}

TEST_F(EcoRoomMessagesTest, TheLeaderIgnoresKicksEvenFromItsOwnAddress)
{
    leadRoomOf(1);
    deliver(ControlType::roomLeave, kSelfIp, std::string(kCode) + "|" + memberId(0) + "|k");
    EXPECT_TRUE(room().isLeader());
    EXPECT_TRUE(events.empty());
}

TEST_F(EcoRoomMessagesTest, ALeaveCountsOnlyWhenTheIdMatchesItsAddress)
{
    leadRoomOf(2);
    deliver(ControlType::roomLeave, memberIp(0), std::string(kCode) + "|" + memberId(1) + "|l");
    deliver(ControlType::roomLeave, kSelfIp, std::string(kCode) + "|" + kSelfId + "|l");
    EXPECT_EQ(room().members.size(), 3u);

    deliver(ControlType::roomLeave, memberIp(0), std::string(kCode) + "|" + memberId(0) + "|l");
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kSelfId, memberId(1) }));
    EXPECT_EQ(events, std::vector<Event> { Event::memberLeft(memberId(0)) });
    settle();
    const auto removals = sentOf(ControlType::roomMember, memberIp(1));
    ASSERT_EQ(removals.size(), 2u);
    EXPECT_EQ(removals[0].text, recordText(0, 2, memberId(0), memberIp(0), 'x', "P0"));
}

TEST_F(EcoRoomMessagesTest, AMemberElectsTheSmallestIdWhenTheLeaderLeaves)
{
    joinLeadersRoom();
    streamRoster({ { kLeaderId, kLeaderIp }, { "k2m0", "10.0.0.20" }, { kSelfId, kSelfIp }, { "03zz", "10.0.0.21" } });
    forget();
    deliver(ControlType::roomLeave, kLeaderIp, std::string(kCode) + "|" + kLeaderId + "|l");
    EXPECT_EQ(room().leaderId, "03zz");
    EXPECT_EQ(events, (std::vector<Event> { Event::memberLeft(kLeaderId), Event::leaderChanged("03zz") }));
    settle();
    EXPECT_TRUE(sent.empty()); // an election sends nothing when it picks another device
}

} // namespace
} // namespace quillon::test
