#include "platform/linux/linux_dispatch.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/fake_thread_priority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using quillon::QueuePriority;
using quillon::ThreadSerialQueue;

TEST(ThreadSerialQueue, RunsPostedWorkInOrderAndDelayedWorkAfterIt)
{
    ThreadSerialQueue queue("quillon.test", QueuePriority::userInteractive);
    std::vector<int> order;
    queue.postAfter(20ms, [&] { order.push_back(3); });
    queue.post([&] { order.push_back(1); });
    queue.post([&] { order.push_back(2); });
    std::this_thread::sleep_for(60ms);
    queue.sync([] {});
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
}

TEST(ThreadSerialQueue, TimerRepeatsUntilCancelledAndSyncWaitsForARunningFire)
{
    ThreadSerialQueue queue("quillon.test", QueuePriority::userInteractive);
    std::atomic<int> fires { 0 };
    auto timer = queue.startTimer(1ms, 2ms, 0us, [&] { ++fires; });
    while (fires < 5)
        std::this_thread::sleep_for(1ms);
    timer->cancel();
    queue.sync([] {});
    const int afterCancel = fires;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(fires, afterCancel);
}

TEST(ThreadSerialQueue, DestroyingTheTimerHandleStopsIt)
{
    ThreadSerialQueue queue("quillon.test", QueuePriority::utility);
    std::atomic<int> fires { 0 };
    {
        auto timer = queue.startTimer(50ms, 50ms, 0us, [&] { ++fires; });
    }
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(fires, 0);
}

TEST(ThreadSerialQueue, TaskMayPostToItsOwnQueueAndDestructionDropsPendingWork)
{
    std::atomic<int> ran { 0 };
    {
        ThreadSerialQueue queue("quillon.test", QueuePriority::unspecified);
        queue.post([&] {
            ++ran;
            queue.post([&] { ++ran; });
        });
        queue.postAfter(10s, [&] { ran += 100; });
        queue.sync([] {});
        queue.sync([] {});
    }
    EXPECT_EQ(ran, 2);
}

// The audio queues (user-interactive) ask for real time from their own thread as it starts,
// before any work; the others never ask.
TEST(ThreadSerialQueue, OnlyUserInteractiveQueuesAskForRealTimeFromTheirOwnThread)
{
    using Level = quillon::ThreadPriority::Level;
    quillon::test::FakeThreadPriority priority;
    ThreadSerialQueue main("quillon.main", QueuePriority::userInteractive); // not raised: no service given
    quillon::LinuxDispatch dispatch(main, &priority);
    std::vector<std::thread::id> audioThreads;
    for (const auto level : { QueuePriority::userInteractive, QueuePriority::userInitiated, QueuePriority::utility,
                              QueuePriority::unspecified }) {
        auto queue = dispatch.makeSerialQueue("quillon.test", level);
        size_t askedBeforeWork = 0;
        std::thread::id thread;
        queue->sync([&] {
            askedBeforeWork = priority.requests().size();
            thread = std::this_thread::get_id();
        });
        if (level == QueuePriority::userInteractive) {
            EXPECT_EQ(askedBeforeWork, 1u);
            audioThreads.push_back(thread);
        }
    }
    const std::vector<quillon::test::FakeThreadPriority::Request> expected { { audioThreads.at(0), Level::realtime } };
    EXPECT_EQ(priority.requests(), expected);
}
