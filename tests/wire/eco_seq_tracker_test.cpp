/*
 * Checks how the tracker sorts each packet by its distance from the newest one, and what that does
 * to its counts and jitter. update takes the session byte, the sequence number and the arrival
 * time in microseconds, and returns the outcome with the number of packets skipped. Arrival times
 * are built from kFrameUs, the 10 ms between on-time packets, so a test decides exactly how late a
 * packet is. State carries over from call to call, so the order of the updates on a tracker
 * matters.
 */
#include "wire/eco_seq_tracker.h"

#include <gtest/gtest.h>

#include <tuple>

using quillon::EcoSeqTracker;
using Outcome = EcoSeqTracker::Outcome;

namespace {

constexpr int64_t kFrameUs = 10'000;
constexpr uint8_t kSid = 7;

// std::tuple copies the fields, so a snapshot taken before an update stays as it was.
auto counters(const EcoSeqTracker& t)
{
    return std::tuple(t.have, t.sid, t.last, t.base, t.received, t.lost, t.prevTransit, t.haveTransit, t.jitterUs);
}

} // namespace

TEST(EcoSeqTracker, ClassifiesEachStepFromTheNewestPacket)
{
    // The distance is taken modulo 2^32: from 4294967000 to 700 is 996 steps, so 995 packets are
    // missing. Forward, 1000 steps are still a gap and 1001 a reset; backward, 500 are still late
    // and 501 a reset.
    const struct {
        uint32_t last;
        uint32_t seq;
        Outcome outcome;
        uint32_t gap;
    } cases[] = {
        { 10, 11, Outcome::inOrder, 0 },
        { 4294967295, 0, Outcome::inOrder, 0 }, // wraps
        { 10, 12, Outcome::gap, 1 },
        { 10, 1010, Outcome::gap, 999 },
        { 4294967000, 700, Outcome::gap, 995 },
        { 10, 1011, Outcome::reset, 0 },
        { 10, 10, Outcome::duplicate, 0 },
        { 1000, 999, Outcome::late, 0 },
        { 1000, 500, Outcome::late, 0 },
        { 0, 4294966796, Outcome::late, 0 }, // -500 across the wrap
        { 1000, 499, Outcome::reset, 0 },
        { 10, 2147483658, Outcome::reset, 0 }, // half the sequence space away
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.last << " -> " << c.seq);
        EcoSeqTracker tracker;
        ASSERT_EQ(tracker.update(kSid, c.last, 0), (EcoSeqTracker::Result { Outcome::first, 0 }));
        const auto before = counters(tracker);
        EXPECT_EQ(tracker.update(kSid, c.seq, kFrameUs), (EcoSeqTracker::Result { c.outcome, c.gap }));
        switch (c.outcome) {
        case Outcome::inOrder:
        case Outcome::gap:
            EXPECT_EQ(tracker.last, c.seq);
            EXPECT_EQ(tracker.received, 2u);
            EXPECT_EQ(tracker.lost, c.gap);
            break;
        case Outcome::reset:
            EXPECT_EQ(tracker.last, c.seq);
            EXPECT_EQ(tracker.base, c.seq);
            EXPECT_EQ(tracker.received, 1u);
            break;
        default:
            EXPECT_EQ(counters(tracker), before); // late and duplicate change nothing
        }
    }
}

TEST(EcoSeqTracker, APacketOfAnotherSessionIsAReset)
{
    // Each session is numbered from 0: neither "late" nor "duplicate" across sessions.
    for (const uint32_t seq : { 0u, 150u, 199u, 200u, 5000u }) {
        SCOPED_TRACE(seq);
        EcoSeqTracker tracker;
        tracker.update(kSid, 199, 0);
        // Skips 200, so there is a loss for the session change to clear.
        tracker.update(kSid, 201, 2 * kFrameUs);
        EXPECT_EQ(tracker.update(kSid + 1, seq, 3 * kFrameUs), (EcoSeqTracker::Result { Outcome::reset, 0 }));
        EXPECT_EQ(tracker.sid, kSid + 1);
        EXPECT_EQ(tracker.base, seq);
        EXPECT_EQ(tracker.received, 1u);
        EXPECT_EQ(tracker.lost, 0u);
        EXPECT_EQ(tracker.update(kSid + 1, seq + 1, 4 * kFrameUs).outcome, Outcome::inOrder);
    }
}

TEST(EcoSeqTracker, CountsSinceTheFirstPacketOrTheLastReset)
{
    EcoSeqTracker tracker;
    tracker.update(kSid, 100, 0);
    tracker.update(kSid, 101, kFrameUs);
    tracker.update(kSid, 105, 5 * kFrameUs); // 3 lost
    tracker.update(kSid, 103, 6 * kFrameUs); // late: not counted
    tracker.update(kSid, 110, 10 * kFrameUs); // 4 lost
    // The four counted are 100, 101, 105 and 110; with the 7 lost they make up the 11 numbers from
    // base 100 to 110. The late 103 is not taken off the losses.
    EXPECT_EQ(tracker.received, 4u);
    EXPECT_EQ(tracker.lost, 7u);
    EXPECT_EQ(tracker.base, 100u);

    tracker.update(kSid, 50'000, 11 * kFrameUs);
    EXPECT_EQ(tracker.received, 1u);
    EXPECT_EQ(tracker.lost, 0u);
    tracker.update(kSid, 50'002, 12 * kFrameUs);
    EXPECT_EQ(tracker.received, 2u);
    EXPECT_EQ(tracker.lost, 1u);
}

TEST(EcoSeqTracker, JitterFollowsTheTransitDifferences)
{
    EcoSeqTracker tracker;
    tracker.update(kSid, 7, 1'000'000);
    EXPECT_EQ(tracker.jitterUs, 0.0); // no previous transit yet
    tracker.update(kSid, 8, 1'000'000 + kFrameUs);
    tracker.update(kSid, 10, 1'000'000 + 3 * kFrameUs); // a gap keeps the spacing
    EXPECT_EQ(tracker.jitterUs, 0.0);
    tracker.update(kSid, 11, 1'000'000 + 4 * kFrameUs + 16'000); // 16 ms late
    // One sixteenth of the way from 0 to the new difference: 16'000 / 16. The next packet gives
    // 1000 + 15'000 / 16 = 1937.5.
    EXPECT_EQ(tracker.jitterUs, 1000.0);
    tracker.update(kSid, 12, 1'000'000 + 5 * kFrameUs); // back on time: another 16 ms step
    EXPECT_EQ(tracker.jitterUs, 1000.0 + (16'000 - 1000.0) / 16);
}

TEST(EcoSeqTracker, ResetAfterALongStreamLeavesTheJitterAlone)
{
    // Three minutes of a stream whose every other packet is 2 ms late, then the sender
    // restarts its numbering two seconds later and streams on perfectly.
    EcoSeqTracker tracker;
    int64_t at = 5'000'000;
    uint32_t seq = 40'000;
    for (int i = 0; i < 18'000; ++i, ++seq, at += kFrameUs)
        tracker.update(kSid, seq, at + (i % 2) * 2000);
    // Each packet's transit differs from the one before by 2000, so the jitter closes in on 2000.
    const double settled = tracker.jitterUs;
    ASSERT_NEAR(settled, 2000.0, 1e-6);

    at += 2'000'000;
    // Measured against the old stream, packet 3 would show a transit difference of about 582
    // seconds, and a sixteenth of that, some 36 seconds, would swamp the jitter.
    EXPECT_EQ(tracker.update(kSid, 3, at).outcome, Outcome::reset);
    EXPECT_EQ(tracker.jitterUs, settled);
    EXPECT_EQ(tracker.update(kSid, 4, at + kFrameUs).outcome, Outcome::inOrder);
    EXPECT_EQ(tracker.jitterUs, settled); // re-seeds the transit of the new stream only
    tracker.update(kSid, 5, at + 2 * kFrameUs);
    EXPECT_DOUBLE_EQ(tracker.jitterUs, settled * 15 / 16); // an on-time packet, nothing more
}
