/*
 * Drives one room engine, first as leader and then as member, through its shared play queue, its
 * announcements to nearby devices and the timeouts that end joins and memberships. Operations go
 * in through direct calls or as delivered control messages, and the results are read from the
 * recorded events, state reports, log and sent messages. Since the engine acts on deadlines, a
 * test has to advance time and often call `tick()` before it looks. `forget()` drops what was
 * recorded so far, so that later counts cover one step alone.
 */
#include "eco/eco_room_manager.h"

#include "eco/eco_room_announce.h"
#include "eco/room_engine_test.h"

#include <cstdio>

namespace quillon::test {
namespace {

using Event = EcoRoomEvent;

class EcoRoomQueueTest : public RoomEngineTest {
protected:
    // Gives a distinct six-digit lowercase hex id per index, so `song(10)` is "00000a". The buffer
    // holds the six digits and the terminator, which is enough up to index 0xffffff.
    static std::string song(size_t i)
    {
        char id[7];
        std::snprintf(id, sizeof id, "%06zx", i);
        return id;
    }
    // Queues `song(0)` to `song(count - 1)` in that order. Every add is a change of its own and
    // raises the queue version by one, which the version numbers expected below rely on.
    void fillQueue(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            engine->applyQueueOp("ab12", song(i), 'a');
    }
    // Returns a copy, so a result taken before an operation doesn't change with it.
    std::vector<EcoRoom::QueueItem> queue() const { return room().queue; }
    // The default leader id differs from this device's own; passing `kSelfId` instead makes the
    // announcement look like our own coming back.
    std::string announcement(const std::string& code, bool open, const std::string& leader = "z999")
    {
        return EcoRoom::Announce { code, leader, 3, open, "Host" }.encode().value();
    }
};

TEST_F(EcoRoomQueueTest, AddsAreUniqueAndStopAtOneHundred)
{
    leadRoomOf(0);
    // One short of the limit, so the next new song is still accepted as the hundredth and the one
    // after it is refused.
    fillQueue(99);
    forget();
    engine->applyQueueOp("ab12", song(3), 'a'); // already queued
    EXPECT_TRUE(log.empty());
    engine->applyQueueOp("ab12", song(99), 'a');
    EXPECT_EQ(events, std::vector<Event> { Event::queueChanged("a", 100) });
    forget();
    engine->applyQueueOp("ab12", song(100), 'a');
    EXPECT_EQ(events, std::vector<Event> { Event::queueFull() });
    // A refused add raises an event but reports no state, because the queue is unchanged.
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(queue().size(), 100u);
}

TEST_F(EcoRoomQueueTest, PlayNextMovesOrInsertsAtTheFrontAlsoPastTheLimit)
{
    leadRoomOf(1);
    fillQueue(100);
    // The song is already queued, so it moves to the front and the size stays at 100. The new song
    // below has nothing to move and makes it 101.
    engine->applyQueueOp("ab12", song(50), 'n');
    EXPECT_EQ(queue().front().songId, song(50));
    EXPECT_EQ(queue().size(), 100u);
    engine->applyQueueOp("xvdm", "c0ffee", 'n');
    EXPECT_EQ(queue().size(), 101u);
    EXPECT_EQ(queue().front(), (EcoRoom::QueueItem { "xvdm", "c0ffee" }));
    settle();
    // The broadcast carries the first 100 of 101.
    const auto chunks = sentOf(ControlType::roomQueueChunk, memberIp(0));
    ASSERT_FALSE(chunks.empty());
    // A chunk carries four items: 100 items make 25 chunks, where all 101 would have needed 26.
    EXPECT_EQ(EcoRoom::parseQueueChunk(chunks.back().text)->total, 25);
}

TEST_F(EcoRoomQueueTest, RemovingWhatIsNotQueuedChangesNothing)
{
    leadRoomOf(1);
    fillQueue(2);
    settle();
    forget();
    engine->applyQueueOp("ab12", song(7), 'r');
    // 'q' is no known operation and is dropped, even though the song itself is queued.
    engine->applyQueueOp("ab12", song(0), 'q');
    engine->applyQueueOp("AB12", song(0), 'a'); // an item no member could read back
    settle();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(sent.empty());
    engine->applyQueueOp("ab12", song(0), 'r');
    settle();
    EXPECT_EQ(events, std::vector<Event> { Event::queueChanged("r", 1) });
    // The two adds made versions 1 and 2 and the removal makes 3, so the three ignored operations
    // above must not have counted.
    EXPECT_EQ(sentOf(ControlType::roomQueueChunk).front().text, "3|1/1|ab12" + song(1)); // version 3, not 4
}

TEST_F(EcoRoomQueueTest, ChangesWithinTheHoldCollapseIntoOneBroadcast)
{
    leadRoomOf(2);
    engine->applyQueueOp("ab12", song(0), 'a'); // broadcast at once, hold 0.4 s
    advance(0.1);
    engine->applyQueueOp("ab12", song(1), 'a');
    engine->applyQueueOp("ab12", song(2), 'a');
    // Takes out the song the first broadcast carried. The three changes inside the hold raise the
    // version from 1 to 4, but only their end result is sent.
    engine->applyQueueOp("ab12", song(0), 'r');
    settle();
    const auto chunks = sentOf(ControlType::roomQueueChunk, memberIp(0));
    ASSERT_EQ(chunks.size(), 4u); // two broadcasts, each in two passes
    EXPECT_EQ(chunks[0].text, "1|1/1|ab12" + song(0));
    // The second pass starts after one slot of 0.035 s per chunk, here a single one, plus a gap of
    // 0.06 s: 0.095 s in all.
    EXPECT_NEAR(chunks[1].at - chunks[0].at, 0.035 + 0.06, 1e-9); // the second pass
    EXPECT_EQ(chunks[2].text, "4|1/1|ab12" + song(1) + ",ab12" + song(2));
    // The hold runs from the first broadcast and isn't extended by the changes made at 0.1 s.
    EXPECT_NEAR(chunks[2].at - chunks[0].at, 0.4, 1e-6);
}

TEST_F(EcoRoomQueueTest, WithNobodyElseAChangeSendsNothingAndSetsNoHold)
{
    leadRoomOf(0);
    // The version still rises to 1 with nobody to send to, which is why the broadcast below
    // carries version 2.
    engine->applyQueueOp("ab12", song(0), 'a');
    EXPECT_EQ(events, std::vector<Event> { Event::queueChanged("a", 1) });
    deliver(ControlType::roomJoin, memberIp(0), joinText(memberId(0)));
    engine->applyQueueOp("ab12", song(1), 'a'); // no hold from the first change
    // Far shorter than the 0.4 s hold, so a hold left by the first change would keep the second
    // one from showing up here.
    advance(0.01);
    const auto chunks = sentOf(ControlType::roomQueueChunk, memberIp(0));
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back().text, "2|1/1|ab12" + song(0) + ",ab12" + song(1));
}

TEST_F(EcoRoomQueueTest, LargeRoomsGetOnePassSpacedByChunkAndGroup)
{
    leadRoomOf(16);
    fillQueue(8); // two chunks
    // Lets the broadcasts of the fill and their hold run out, so the next change goes out at once
    // and is counted alone.
    settle();
    forget();
    engine->applyQueueOp("ab12", song(8), 'a'); // three chunks now
    settle();
    const auto all = sentOf(ControlType::roomQueueChunk);
    // Three chunks for each of 16 members, sent once; the two passes of a small room would make 96
    // messages.
    ASSERT_EQ(all.size(), 3u * 16);
    const auto last = sentOf(ControlType::roomQueueChunk, memberIp(15));
    ASSERT_EQ(last.size(), 3u);
    // The third chunk starts two slots of 0.035 s after the first, and the last member's group is
    // offset by a further 0.002 s: 0.072 s in all.
    EXPECT_NEAR(last[2].at - all[0].at, 2 * 0.035 + 0.002, 1e-9);
}

TEST_F(EcoRoomQueueTest, QueueRequestsCountFromMembersAtTheLeaderOnly)
{
    leadRoomOf(1);
    deliver(ControlType::roomQueueRequest, "10.0.0.77", "xvdm|c0ffee|a"); // not a member
    // The sender is a member this time, but 'z' is not an operation.
    deliver(ControlType::roomQueueRequest, memberIp(0), "xvdm|c0ffee|z");
    EXPECT_TRUE(queue().empty());
    deliver(ControlType::roomQueueRequest, memberIp(0), "xvdm|c0ffee|a");
    EXPECT_EQ(queue(), (std::vector<EcoRoom::QueueItem> { { "xvdm", "c0ffee" } }));

    engine->leave();
    joinLeadersRoom();
    // This device is a member now, so a request is not its to carry out, even when it comes from
    // the leader.
    deliver(ControlType::roomQueueRequest, kLeaderIp, "xvdm|c0ffee|a");
    engine->requestQueueOp("xvdm", "c0ffee", 'n');
    advance(1);
    EXPECT_TRUE(queue().empty()); // only the leader's broadcast changes a member's queue
    const auto requests = sentOf(ControlType::roomQueueRequest);
    // One call sends the request twice. The leader half of the test sent none, so both copies
    // belong to it.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].ip, kLeaderIp);
    EXPECT_EQ(requests[0].text, "xvdm|c0ffee|n");
}

TEST_F(EcoRoomQueueTest, AMemberAdoptsCompleteChunkSetsOfNoOlderVersion)
{
    joinLeadersRoom();
    deliver(ControlType::roomQueueChunk, kLeaderIp, "7|1/2|ab12c0ffee");
    EXPECT_TRUE(events.empty());
    deliver(ControlType::roomQueueChunk, kLeaderIp, "7|2/2|xvdm00a1b2");
    EXPECT_EQ(queue(), (std::vector<EcoRoom::QueueItem> { { "ab12", "c0ffee" }, { "xvdm", "00a1b2" } }));
    EXPECT_EQ(events, std::vector<Event> { Event::queueChanged("sync", 2) });

    forget();
    // A chunk without items stands for an empty queue, so accepting either of these two would
    // clear the two songs.
    deliver(ControlType::roomQueueChunk, kLeaderIp, "6|1/1|"); // older
    deliver(ControlType::roomQueueChunk, "10.0.0.77", "8|1/1|"); // not the leader
    EXPECT_EQ(queue().size(), 2u);
    // Another count restarts the assembly; the same queue again only records the version.
    deliver(ControlType::roomQueueChunk, kLeaderIp, "8|1/3|ab12123456");
    deliver(ControlType::roomQueueChunk, kLeaderIp, "8|2/2|xvdm00a1b2");
    // The set is complete with its second chunk received first; items are placed by chunk index,
    // so the result equals the queue already held and nothing is reported.
    deliver(ControlType::roomQueueChunk, kLeaderIp, "8|1/2|ab12c0ffee");
    EXPECT_TRUE(log.empty());
    deliver(ControlType::roomQueueChunk, kLeaderIp, "7|1/1|");
    EXPECT_EQ(queue().size(), 2u); // version 8 is held now
}

TEST_F(EcoRoomQueueTest, ANewRoomStartsFromQueueVersionZero)
{
    // The room ends once by our own leave and once by the leader's message with reason 'k'. Both
    // have to forget version 7, or the next leader's version 0 would be ignored as older.
    const std::function<void()> endings[] = {
        [&] { engine->leave(); },
        [&] { deliver(ControlType::roomLeave, kLeaderIp, std::string(kCode) + "|" + kLeaderId + "|k"); },
    };
    for (const auto& end : endings) {
        joinLeadersRoom();
        deliver(ControlType::roomQueueChunk, kLeaderIp, "7|1/1|ab12c0ffee");
        end();
        ASSERT_EQ(engine->state(), std::nullopt);
        joinLeadersRoom(); // a new room whose leader counts from 0
        deliver(ControlType::roomQueueChunk, kLeaderIp, "0|1/1|xvdm00a1b2");
        EXPECT_EQ(queue(), (std::vector<EcoRoom::QueueItem> { { "xvdm", "00a1b2" } }));
        engine->leave();
    }
}

TEST_F(EcoRoomQueueTest, NearbyRoomsAreReportedOnlyOutsideARoom)
{
    // The join is still unanswered, yet a pending join already counts as being in a room and
    // silences the reports.
    ASSERT_TRUE(engine->join(kCode, { { kLeaderIp, 8765 } }, 'r'));
    deliver(ControlType::roomAnnounce, "10.0.0.30", announcement("ABC102", true), 9000);
    EXPECT_TRUE(nearbyReports.empty());
    engine->leave();

    deliver(ControlType::roomAnnounce, "10.0.0.30", announcement("ABC102", true), 9000);
    ASSERT_EQ(nearbyReports.size(), 1u);
    // The arrival time is taken from the report itself, so this compares the other fields only.
    EXPECT_EQ(nearbyReports[0], (EcoNearbyParty { "ABC102", "z999", 3, "Host", "10.0.0.30", 9000, nearbyReports[0]->seenAt }));
    deliver(ControlType::roomAnnounce, "10.0.0.30", announcement("ABC102", true, kSelfId)); // our own id
    deliver(ControlType::roomAnnounce, "10.0.0.30", announcement("ZZZ999", false)); // another room closes
    EXPECT_EQ(nearbyReports.size(), 1u);
    advance(1);
    deliver(ControlType::roomAnnounce, "10.0.0.30", announcement("ABC102", true), 9000);
    EXPECT_EQ(nearbyReports.size(), 2u); // a new arrival time is a change
    deliver(ControlType::roomAnnounce, "10.0.0.30", announcement("ABC102", false));
    EXPECT_EQ(nearbyReports.back(), std::nullopt);

    deliver(ControlType::roomAnnounce, "10.0.0.30", announcement("ABC102", true), 9000);
    // A nearby room is kept at exactly 45 s of silence and dropped by the first tick past that.
    advance(45);
    tick();
    EXPECT_TRUE(engine->nearby());
    advance(0.1);
    tick();
    EXPECT_EQ(engine->nearby(), std::nullopt);
    EXPECT_EQ(nearbyReports.back(), std::nullopt);
}

TEST_F(EcoRoomQueueTest, TheLeaderAnnouncesEveryFifteenSecondsToNonMembers)
{
    // The first target is also the member's address and is skipped, which leaves two announcements
    // per round.
    announceTargets = { { memberIp(0), 8765 }, { "10.0.0.30", 8765 }, { "10.0.0.31", 9000 } };
    leadRoomOf(1);
    tick(); // the first tick announces at once
    EXPECT_EQ(sentOf(ControlType::roomAnnounce).size(), 2u);
    EXPECT_TRUE(sentOf(ControlType::roomAnnounce, memberIp(0)).empty());
    EXPECT_EQ(sentOf(ControlType::roomAnnounce, "10.0.0.31").at(0).port, 9000);
    EXPECT_EQ(EcoRoom::Announce::parse(sent.back().text), (EcoRoom::Announce { kCode, kSelfId, 2, true, kSelfName }));
    advance(14.9);
    tick();
    EXPECT_EQ(sentOf(ControlType::roomAnnounce).size(), 2u);
    advance(0.1);
    tick();
    EXPECT_EQ(sentOf(ControlType::roomAnnounce).size(), 4u);
}

TEST_F(EcoRoomQueueTest, AFullRoomIsAnnouncedClosed)
{
    announceTargets = { { "10.0.0.30", 8765 } };
    // 249 others and the leader make 250, the size at which the room still announces itself but no
    // longer as open.
    leadRoomOf(249);
    tick();
    EXPECT_FALSE(EcoRoom::Announce::parse(sentOf(ControlType::roomAnnounce).at(0).text)->open);
}

TEST_F(EcoRoomQueueTest, SilentMembersAreRemovedAndASilentLeaderReplaced)
{
    leadRoomOf(2);
    advance(100);
    engine->touch(memberIp(1));
    // Member 0 has now been silent for 121 s and member 1 for only 21 s, since the touch restarted
    // its count.
    advance(21);
    forget();
    tick();
    EXPECT_EQ(memberIds(), (std::vector<std::string> { kSelfId, memberId(1) }));
    EXPECT_EQ(events.front(), Event::memberLeft(memberId(0)));
    advance(1);
    EXPECT_EQ(sentOf(ControlType::roomMember, memberIp(1)).at(0).text, recordText(0, 2, memberId(0), memberIp(0), 'x', "P0"));

    engine->leave();
    joinLeadersRoom();
    // "03zz" is listed last but sorts lowest among the ids left without the leader, so its
    // election shows that id order decides, not roster order.
    streamRoster({ { kLeaderId, kLeaderIp }, { "k2m0", "10.0.0.20" }, { kSelfId, kSelfIp }, { "03zz", "10.0.0.21" } });
    // At exactly 120 s the leader still stands; the tick one second later replaces it.
    advance(120);
    tick();
    EXPECT_EQ(room().leaderId, kLeaderId);
    advance(1);
    tick();
    EXPECT_EQ(room().leaderId, "03zz");
    EXPECT_EQ(events.back(), Event::leaderChanged("03zz"));
}

TEST_F(EcoRoomQueueTest, APendingJoinGivesUpOnTheFirstTickAfterFiveSeconds)
{
    ASSERT_TRUE(engine->join(kCode, { { kLeaderIp, 8765 } }, 'r'));
    advance(4.9);
    tick();
    EXPECT_TRUE(engine->state());
    advance(0.1);
    forget();
    tick();
    EXPECT_EQ(engine->state(), std::nullopt);
    // The state is cleared before the event goes out, so whoever handles the event already finds
    // no room.
    EXPECT_EQ(log, (std::vector<std::string> { "state none", "event" }));
    EXPECT_EQ(events, std::vector<Event> { Event::joinFailed("timeout") });
}

TEST_F(EcoRoomQueueTest, SwitchingRoomsOffEndsTheRoom)
{
    joinLeadersRoom();
    deliver(ControlType::roomAnnounce, "10.0.0.30", announcement("ABC102", true));
    engine->leave();
    // Unlike the announcement above, this one arrives outside a room and is taken up, so there is
    // a nearby room that has to be gone at the end.
    deliver(ControlType::roomAnnounce, "10.0.0.30", announcement("ABC102", true));
    joinLeadersRoom();
    enabled = false;
    tick();
    EXPECT_EQ(log, (std::vector<std::string> { "state none", "event" }));
    EXPECT_EQ(events.at(0).kind, Event::Kind::left);
    EXPECT_EQ(engine->nearby(), std::nullopt);

    enabled = true;
    ASSERT_TRUE(engine->join(kCode, { { kLeaderIp, 8765 } }, 'r'));
    forget();
    enabled = false;
    tick();
    // A join that was never answered ends without an event, as there was no membership to leave.
    EXPECT_EQ(log, std::vector<std::string> { "state none" });
}

// Intervals run on the monotonic clock: a wall clock set back by an hour holds nothing up.
TEST_F(EcoRoomQueueTest, AWallClockStepMovesNoDeadline)
{
    leadRoomOf(2);
    fillQueue(1);
    time.setWall(time.now() - 3600);
    // Just past the 0.4 s hold of the first broadcast. A hold measured on the wall clock, now an
    // hour back, would still be running.
    advance(0.5);
    engine->applyQueueOp("ab12", song(1), 'a');
    advance(30);
    tick();
    settle();
    EXPECT_EQ(sentOf(ControlType::roomWelcome, memberIp(0)).size(), 1u);
    const auto chunks = sentOf(ControlType::roomQueueChunk, memberIp(0));
    ASSERT_GE(chunks.size(), 4u);
    // The first two chunks are the two passes of version 1, so the third is the first to carry the
    // second song.
    EXPECT_EQ(chunks[2].text.substr(0, 2), "2|");
}

} // namespace
} // namespace quillon::test
