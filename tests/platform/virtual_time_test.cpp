/*
 * Puts work and timers on the main queue or on named serial queues, moves the clock with advance,
 * and checks what has run as soon as that call returns. Where times matter, they are differences
 * from an uptimeUs reading taken first, so the clock's starting value plays no part.
 */
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using quillon::QueuePriority;
using quillon::test::VirtualTime;

TEST(VirtualTime, RunsDueWorkInDeadlineOrderWithTheClockAtEachDeadline)
{
    VirtualTime time;
    const int64_t start = time.uptimeUs();
    auto queue = time.makeSerialQueue("quillon.test", QueuePriority::userInteractive);
    std::vector<std::pair<int, int64_t>> seen;
    time.main().postAfter(30s, [&] { seen.push_back({ 2, time.uptimeUs() - start }); });
    // Posted second but due first, so the order seen must come from the deadlines and not from the
    // posting.
    queue->postAfter(10s, [&] { seen.push_back({ 1, time.uptimeUs() - start }); });
    time.advance(29s);
    EXPECT_EQ(seen.size(), 1u);
    time.advance(1s);
    ASSERT_EQ(seen.size(), 2u);
    // The clock went to 29 s in one advance, yet the callback has to read 10 s, its own deadline.
    EXPECT_EQ(seen[0], std::make_pair(1, int64_t { 10'000'000 }));
    EXPECT_EQ(seen[1], std::make_pair(2, int64_t { 30'000'000 }));
    EXPECT_EQ(time.uptimeUs() - start, 30'000'000);
}

TEST(VirtualTime, TimersFireAtFirstDeadlineThenEveryIntervalAndStopWhenCancelled)
{
    VirtualTime time;
    int fires = 0;
    auto timer = time.main().startTimer(30ms, 10ms, 500us, [&] { ++fires; });
    time.advance(29ms);
    EXPECT_EQ(fires, 0);
    time.advance(1ms);
    EXPECT_EQ(fires, 1);
    // From 30 ms to 130 ms the timer is due at 40, 50 and so on up to 130: ten more fires, eleven
    // in all.
    time.advance(100ms);
    EXPECT_EQ(fires, 11);
    // Destroying the handle is what cancels the timer, so it must be kept for as long as fires are
    // wanted.
    timer.reset();
    time.advance(1s);
    EXPECT_EQ(fires, 11);
}

// A held queue runs nothing until the hold ends, then its due work in order; its timer fires once
// there for the deadlines it missed and then keeps to its grid. Other queues run on time.
TEST(VirtualTime, AHeldQueueRunsItsWorkWhenTheHoldEndsAndItsTimerKeepsItsGrid)
{
    VirtualTime time;
    const int64_t start = time.uptimeUs();
    auto held = time.makeSerialQueue("quillon.held", QueuePriority::userInteractive);
    auto other = time.makeSerialQueue("quillon.other", QueuePriority::userInteractive);
    std::vector<std::pair<std::string, int64_t>> ran;
    const auto note = [&](std::string what) { ran.push_back({ std::move(what), (time.uptimeUs() - start) / 1000 }); };
    auto timer = held->startTimer(10ms, 10ms, 0us, [&] { note("fire"); });
    time.advance(10ms);
    time.hold("quillon.held", 35ms);
    held->postAfter(5ms, [&] { note("posted"); });
    other->postAfter(20ms, [&] { note("other"); });
    time.advance(50ms);

    // The hold begins at 10 ms and ends at 45. The fires due at 20, 30 and 40 become one at 45,
    // and the next comes at 50, not 55. The other queue's work, posted at 10 with a 20 ms delay,
    // runs at 30 in the middle of the hold.
    const std::vector<std::pair<std::string, int64_t>> expected {
        { "fire", 10 }, { "other", 30 }, { "fire", 45 }, { "posted", 45 }, { "fire", 50 }, { "fire", 60 },
    };
    EXPECT_EQ(ran, expected);
}

TEST(VirtualTime, WallClockMovesWithUptime)
{
    VirtualTime time;
    time.setWall(1000.0);
    time.advance(2500ms);
    EXPECT_DOUBLE_EQ(time.now(), 1002.5);
}

TEST(VirtualTime, DestroyedQueueDropsItsWork)
{
    VirtualTime time;
    int ran = 0;
    auto queue = time.makeSerialQueue("gone", QueuePriority::utility);
    queue->postAfter(1s, [&] { ++ran; });
    queue.reset();
    time.advance(2s);
    EXPECT_EQ(ran, 0);
    // The dropped work must also leave the count, not merely be skipped when its deadline comes.
    EXPECT_EQ(time.pendingCount(), 0u);
}
