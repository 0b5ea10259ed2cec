#include "platform/linux/linux_dispatch.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/eventually.h"
#include "support/fake_thread_priority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using quillon::QueuePriority;
using quillon::ThreadSerialQueue;

namespace {

// Bounds a wait that ends at once unless the call is stuck for good; the figure only keeps a
// broken build from hanging.
constexpr auto kStuck = 60s;

// Runs `work` on a thread of its own and tells whether it finished within kStuck; a stuck one is
// left behind, so that the test fails rather than hangs.
bool finishes(std::function<void()> work)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    return finished.wait_for(kStuck) == std::future_status::ready;
}

// Whether a thread of this process carries `name`.
bool threadNamed(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return true;
    }
    return false;
}

// Posts to `queue` when dropped, as a task's captures may (a handle that stops something).
struct PostsWhenDropped {
    PostsWhenDropped(ThreadSerialQueue& queue, std::atomic<int>& ran) : queue(queue), ran(ran) {}
    ~PostsWhenDropped()
    {
        queue.post([&ran = ran] { ++ran; });
    }
    ThreadSerialQueue& queue;
    std::atomic<int>& ran;
};

} // namespace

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

// Fault: the thread of a queue that its own task destroyed went on reading the freed queue.
TEST(ThreadSerialQueue, ATaskMayDestroyItsOwnQueue)
{
    auto queue = std::make_unique<ThreadSerialQueue>("q.selfdrop", QueuePriority::unspecified);
    std::atomic<int> ran { 0 };
    queue->postAfter(10s, [&] { ++ran; });
    std::promise<void> posted;
    std::promise<void> destroyed;
    queue->post([&, go = posted.get_future().share()] {
        go.wait(); // until post() has returned
        queue.reset();
        destroyed.set_value();
    });
    posted.set_value();
    ASSERT_EQ(destroyed.get_future().wait_for(kStuck), std::future_status::ready);
    // The thread ends by itself once the task returns; were it to touch the queue on its way,
    // AddressSanitizer would say so.
    EXPECT_TRUE(quillon::test::eventually([] { return !threadNamed("q.selfdrop"); }, kStuck));
    EXPECT_EQ(ran, 0) << "the pending work is dropped";
}

// Fault: the pending work was destroyed under the queue's lock, so a task whose captures post to
// the queue as they go deadlocked the destructor.
TEST(ThreadSerialQueue, DroppedWorkMayPostToTheQueueAsItGoes)
{
    auto queue = std::make_unique<ThreadSerialQueue>("quillon.test", QueuePriority::unspecified);
    std::atomic<int> ran { 0 };
    queue->postAfter(10s, [posts = std::make_shared<PostsWhenDropped>(*queue, ran)] {});
    // Its handle goes at once: the fire stays queued, cancelled, holding what it holds.
    queue->startTimer(10s, 10s, 0us, [posts = std::make_shared<PostsWhenDropped>(*queue, ran)] {});
    const bool destroyed = finishes([&] { queue.reset(); });
    if (!destroyed)
        (void)queue.release(); // stuck in its destructor
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(ran, 0) << "what they post is refused";
}

// Fault: sync from the queue's own task waited for itself for good.
TEST(ThreadSerialQueue, SyncFromItsOwnTaskRunsAtOnce)
{
    auto queue = std::make_unique<ThreadSerialQueue>("quillon.test", QueuePriority::unspecified);
    std::vector<int> order;
    const bool returned = finishes([&] {
        queue->sync([&] {
            order.push_back(1);
            queue->post([&] { order.push_back(3); });
            queue->sync([&] { order.push_back(2); });
        });
        queue->sync([] {});
    });
    if (!returned)
        (void)queue.release(); // its thread is stuck
    ASSERT_TRUE(returned);
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
}

// Fault: sync on a queue being destroyed waited for good for work the queue had refused.
TEST(ThreadSerialQueue, SyncOnAStoppingQueueReturns)
{
    auto queue = std::make_unique<ThreadSerialQueue>("quillon.test", QueuePriority::unspecified);
    std::promise<void> release;
    std::promise<void> running;
    queue->post([&, go = release.get_future().share()] {
        running.set_value();
        go.wait();
    });
    running.get_future().wait();
    ThreadSerialQueue* stopping = queue.get();
    // The destructor stops the queue and then waits for the running task.
    std::thread destroyer([&] { queue.reset(); });
    // A post's captures go at once when the queue refuses it: then it is stopping.
    EXPECT_TRUE(quillon::test::eventually(
        [&] {
            auto probe = std::make_shared<int>();
            stopping->post([probe] {});
            return probe.use_count() == 1;
        },
        kStuck));
    bool ran = false;
    EXPECT_TRUE(finishes([&] { stopping->sync([&] { ran = true; }); }));
    EXPECT_FALSE(ran);
    release.set_value();
    destroyer.join();
}
