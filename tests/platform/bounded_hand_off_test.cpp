#include "platform/bounded_hand_off.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using quillon::BoundedHandOff;
using quillon::QueuePriority;
using quillon::ThreadSerialQueue;
using quillon::test::VirtualTime;

namespace {

class HandOff : public ::testing::Test {
protected:
    std::shared_ptr<BoundedHandOff> make(size_t capacity, size_t batch)
    {
        return std::make_shared<BoundedHandOff>(time.main(), time, capacity, batch, "test");
    }

    VirtualTime time;
    std::vector<int> ran;
};

} // namespace

TEST_F(HandOff, RunsTasksInOrderInBatchesThatLetOtherWorkIn)
{
    auto handOff = make(1000, 64);
    handOff->post([this] { ran.push_back(1); });
    time.main().post([this] { ran.push_back(-1); }); // the executor's own work, queued meanwhile
    for (int i = 2; i <= 150; ++i)
        handOff->post([this, i] { ran.push_back(i); });
    // However long the backlog, one drain waits on the executor.
    EXPECT_EQ(time.pendingCount(), 2u);
    EXPECT_EQ(handOff->waiting(), 150u);

    time.runReady();
    std::vector<int> expected;
    for (int i = 1; i <= 150; ++i) {
        expected.push_back(i);
        if (i == 64)
            expected.push_back(-1); // after the first batch, not after the whole backlog
    }
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(handOff->waiting(), 0u);
    EXPECT_EQ(time.pendingCount(), 0u);
}

TEST_F(HandOff, WhatDoesNotFitIsDroppedAndCountedUntilTheBacklogShrinks)
{
    auto handOff = make(10, 4);
    int accepted = 0;
    for (int i = 0; i < 15; ++i)
        accepted += handOff->post([this, i] { ran.push_back(i); }) ? 1 : 0;
    EXPECT_EQ(accepted, 10);
    EXPECT_EQ(handOff->dropped(), 5u);
    EXPECT_EQ(handOff->waiting(), 10u);

    time.runReady();
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_TRUE(handOff->post([this] { ran.push_back(99); }));
    time.runReady();
    EXPECT_EQ(ran.back(), 99);
    EXPECT_EQ(handOff->dropped(), 5u);
}

TEST_F(HandOff, WaitingTasksGoWithTheHandOffAndItsDrainDoesNothing)
{
    auto handOff = make(10, 4);
    auto held = std::make_shared<int>(0);
    handOff->post([this, held] { ran.push_back(1); });
    handOff.reset();
    EXPECT_EQ(held.use_count(), 1); // what the task held is released with it
    time.runReady();
    EXPECT_TRUE(ran.empty());
}

TEST(HandOffThreads, ASenderThreadNeverLosesATaskUncountedNorOverfillsTheQueue)
{
    VirtualTime clock;
    ThreadSerialQueue main("quillon.test.main", QueuePriority::userInteractive);
    constexpr size_t kCapacity = 256;
    auto handOff = std::make_shared<BoundedHandOff>(main, clock, kCapacity, 16, "test");
    std::atomic<int> ran { 0 };
    std::atomic<size_t> mostWaiting { 0 };
    constexpr int kSent = 200'000;
    std::thread sender([&] {
        for (int i = 0; i < kSent; ++i) {
            handOff->post([&ran] { ++ran; });
            mostWaiting = std::max(mostWaiting.load(), handOff->waiting());
        }
    });
    sender.join();
    // Each drain posts its successor, so sync until nothing waits; the drain that took the last
    // tasks may still be running them then, and one more sync waits for it.
    while (handOff->waiting() > 0)
        main.sync([] {});
    main.sync([] {});
    EXPECT_EQ(static_cast<uint64_t>(ran.load()) + handOff->dropped(), static_cast<uint64_t>(kSent));
    EXPECT_LE(mostWaiting.load(), kCapacity);
}
