/*
 * Drives an OnScreenTimer through real widget and window events and checks when it runs, how often
 * it ticks and which window it watches. Each test builds its own Page, whose tick callback counts
 * into the page. Window state comes back as events, so the tests change something, spin the event
 * loop until the timer reports the expected state, and only then compare counts. The last test
 * adds two more timers to one window and counts that window's repaint requests.
 */
#include "ui/on_screen_timer.h"

#include <QApplication>
#include <QTest>

#include <gmock/gmock.h>

#include <functional>

using namespace quillon;

namespace {

// A top-level window with an animated child, as a page holds one.
struct Page {
    Page()
        : animated(new QWidget(&window))
        , timer(new OnScreenTimer(animated, 10, [this] { ++ticks; }))
    {
        window.resize(200, 200);
        animated->setGeometry(10, 10, 50, 50);
    }

    // Declared before the child and the timer because members are initialised in this order: the
    // window must exist when it is passed as the child's parent.
    QWidget window;
    QWidget* animated;
    OnScreenTimer* timer;
    int ticks = 0;
};

} // namespace

TEST(OnScreenTimer, RunsOnlyWhileWantedShownAndItsWindowOnScreen)
{
    Page page;
    struct Step {
        const char* what;
        std::function<void(Page&)> act;
        bool running;
    };
    // The steps build on each other, each starting from the state the one before left, so their
    // order matters. Every step changes one condition while the others hold, which ties the
    // expected answer to that condition.
    const Step steps[] = {
        { "wanted before the window shows", [](Page& p) { p.timer->setWanted(true); }, false },
        { "window shown", [](Page& p) { p.window.show(); }, true },
        { "widget hidden on its page", [](Page& p) { p.animated->hide(); }, false },
        { "widget shown again", [](Page& p) { p.animated->show(); }, true },
        { "window minimised", [](Page& p) { p.window.showMinimized(); }, false },
        { "window restored", [](Page& p) { p.window.showNormal(); }, true },
        { "window hidden (closed to the tray)", [](Page& p) { p.window.hide(); }, false },
        { "window shown again", [](Page& p) { p.window.show(); }, true },
        { "nothing left to animate", [](Page& p) { p.timer->setWanted(false); }, false },
        { "something again", [](Page& p) { p.timer->setWanted(true); }, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(page);
        // The window system's answers (exposure, window state) come as events.
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.timer->running() == step.running; }, 10'000));
    }
}

TEST(OnScreenTimer, TicksWhileOnScreenAndNeverFasterThanThirtyTimesASecond)
{
    Page page;
    EXPECT_EQ(page.timer->intervalMs(), OnScreenTimer::kMinimumIntervalMs) << "asked for 10 ms";
    page.timer->setIntervalMs(1);
    EXPECT_EQ(page.timer->intervalMs(), OnScreenTimer::kMinimumIntervalMs) << "a later wait of 1 ms";
    page.timer->setIntervalMs(50);
    EXPECT_EQ(page.timer->intervalMs(), 50);
    // Back to a short wait, so that three ticks come soon.
    page.timer->setIntervalMs(10);
    page.timer->setWanted(true);
    page.window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.ticks >= 3; }, 10'000));

    page.window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.timer->running(); }, 10'000));
    // Read only once the timer reports that it has stopped, so a tick already on its way can't
    // spoil the comparison. The minimum interval is at most 50 ms, as 50 was accepted above, so a
    // timer still running would have room for about four ticks in the 200 ms.
    const int ticks = page.ticks;
    QTest::qWait(200);
    EXPECT_EQ(page.ticks, ticks) << "no frame while minimised";
}

TEST(OnScreenTimer, FollowsItsWidgetIntoAnotherWindow)
{
    Page first;
    Page second;
    first.timer->setWanted(true);
    first.window.show();
    second.window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.timer->running(); }, 10'000));
    first.animated->setParent(&second.window);
    // Qt hides a widget when its parent changes, so it has to be shown again before the timer can
    // run.
    first.animated->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.timer->running(); }, 10'000));
    second.window.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first.timer->running(); }, 10'000)) << "watches the window it is in now";
}

TEST(OnScreenTimer, AnimationsOfAPageAreRepaintedTogetherOnOneBeat)
{
    // A meter ticking on every beat and a spinner on every third, both repainting: the window
    // gets one repaint for a beat on which both move, not one each.
    Page page;
    int spinnerTicks = 0;
    QWidget* spinner = new QWidget(&page.window);
    spinner->setGeometry(100, 100, 20, 20);
    auto* spinnerTimer = new OnScreenTimer(spinner, 125, [&] {
        ++spinnerTicks;
        spinner->update();
    });
    auto* meterTimer = new OnScreenTimer(page.animated, 1000 / OnScreenTimer::kBeatsPerSecond, [&] {
        ++page.ticks;
        page.animated->update();
    });
    page.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window));
    struct Repaints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::UpdateRequest;
            return false;
        }
    } repaints;
    // Installed after the window is exposed and before either timer is wanted, to leave the
    // window's first showing out of the count.
    page.window.installEventFilter(&repaints);
    spinnerTimer->setWanted(true);
    meterTimer->setWanted(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinnerTicks >= 6; }, 20'000));
    meterTimer->setWanted(false);
    spinnerTimer->setWanted(false);
    page.window.removeEventFilter(&repaints);
    // On a busy machine a late beat runs both at once, so the meter may tick no more often.
    EXPECT_GE(page.ticks, spinnerTicks) << "the meter ticks on every beat";
    // With 18 meter ticks and 6 spinner ticks, a repaint for each tick would make 24, while the
    // limit is 19: one a meter tick and one to spare.
    EXPECT_LE(repaints.count, page.ticks + 1) << "the spinner's frames ride on the meter's repaints";
}
