/*
 * Checks a queue that runs tasks and timers on the thread of Qt's event loop, whichever thread
 * posted them. Nothing posted runs until a test spins the loop, so a test can post, cancel or
 * close first and then watch the outcome. Helper threads are joined before the spin, which fixes
 * the order of events.
 */
#include "app/qt_main_queue.h"
#include "app/qt_test_app.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;
using test::spinFor;
using test::spinUntil;
using Steady = std::chrono::steady_clock;

class QtMainQueueTest : public ::testing::Test {
protected:
    QtMainQueueTest() { test::testApp(); }

    QThread* gui = QThread::currentThread();
    QtMainQueue queue;
};

TEST_F(QtMainQueueTest, TasksFromAnyThreadRunOnTheGuiThreadInPostingOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::vector<int>> seen(kThreads); // touched only on the GUI thread
    std::atomic<int> offThread { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                queue.post([&, t, i] {
                    if (QThread::currentThread() != gui)
                        ++offThread;
                    seen[t].push_back(i);
                });
        });
    }
    for (auto& thread : threads)
        thread.join();
    // By now 4 x 500 = 2000 tasks are waiting. Order is checked per posting thread; how the
    // threads interleave is left open.
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& list : seen)
            if (list.size() < kPerThread)
                return false;
        return true;
    }));
    EXPECT_EQ(offThread, 0);
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), size_t(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(list[i], i);
    }
}

TEST_F(QtMainQueueTest, DelayedTasksWaitTheirDelayInDelayOrder)
{
    std::vector<int> order;
    std::vector<Steady::duration> waited(2);
    const auto posted = Steady::now();
    // The longer delay is posted first, so the expected order {1, 2} can come only from the
    // delays, not from the order of posting.
    std::thread other([&] {
        queue.postAfter(60ms, [&] {
            waited[1] = Steady::now() - posted;
            order.push_back(2);
        });
    });
    other.join();
    // Sub-millisecond delays round up, never down to "now".
    queue.postAfter(20500us, [&] {
        waited[0] = Steady::now() - posted;
        order.push_back(1);
    });
    ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    // Cut down to 20 ms, the delay could end before this bound; rounded up to 21 ms it cannot.
    EXPECT_GE(waited[0], 20500us);
    EXPECT_GE(waited[1], 60ms);
}

TEST_F(QtMainQueueTest, TimerFiresFirstThenEveryIntervalUntilCancelledFromAnotherThread)
{
    std::vector<Steady::time_point> fires;
    const auto started = Steady::now();
    auto timer = queue.startTimer(50ms, 10ms, 1ms, [&] { fires.push_back(Steady::now()); });
    ASSERT_TRUE(spinUntil([&] { return fires.size() >= 4; }));
    EXPECT_GE(fires[0] - started, 50ms);
    // Later fires follow the interval, not the first delay.
    EXPECT_LT(fires[3] - fires[0], 50ms);

    size_t atCancel = 0;
    std::thread other([&] {
        timer->cancel();
        atCancel = fires.size(); // racy read on purpose: only an upper bound is checked below
    });
    other.join();
    // Eight intervals long, so a timer that was still running would go well past the one extra
    // fire allowed.
    spinFor(80ms);
    // A fire that had already begun may finish; none starts later.
    EXPECT_LE(fires.size(), atCancel + 1);
}

TEST_F(QtMainQueueTest, HandleDroppedBeforeTheTimerExistsNeverFires)
{
    std::atomic<int> fires { 0 };
    std::thread other([&] {
        // Made and dropped off the GUI thread: the creation is still queued when the handle goes.
        auto timer = queue.startTimer(0ms, 1ms, 0ms, [&] { ++fires; });
        timer.reset();
    });
    // The loop has not run yet, so the handle is gone before the GUI thread can act on the queued
    // creation.
    other.join();
    spinFor(50ms);
    EXPECT_EQ(fires, 0);
}

TEST_F(QtMainQueueTest, TaskMayDropItsOwnTimer)
{
    int fires = 0;
    std::unique_ptr<RepeatingTimer> timer;
    // The task destroys the handle of the timer that is calling it. It cannot fire before the
    // assignment is done, because the loop starts only in spinFor().
    timer = queue.startTimer(1ms, 1ms, 0ms, [&] {
        ++fires;
        timer.reset();
    });
    spinFor(50ms);
    EXPECT_EQ(fires, 1);
}

TEST_F(QtMainQueueTest, ClosingDropsPendingAndLaterTasksWithWhatTheyHold)
{
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    bool ran = false;
    queue.post([held, &ran] { ran = true; });
    queue.postAfter(1ms, [held, &ran] { ran = true; });
    auto timer = queue.startTimer(1ms, 1ms, 0ms, [held, &ran] { ran = true; });
    // From here the three queued lambdas hold the only references, so `watch` expires only once
    // close() has destroyed all of them.
    held.reset();

    queue.close();
    EXPECT_TRUE(watch.expired());
    std::thread other([&] { queue.post([&ran] { ran = true; }); });
    other.join();
    timer.reset(); // a handle outliving its queue's context is harmless
    // Far longer than the 1 ms delays, so a surviving task or timer would have set `ran`.
    spinFor(30ms);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace quillon
