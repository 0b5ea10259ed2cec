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
    page.timer->setIntervalMs(10);
    page.timer->setWanted(true);
    page.window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.ticks >= 3; }, 10'000));

    page.window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.timer->running(); }, 10'000));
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
    first.animated->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.timer->running(); }, 10'000));
    second.window.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first.timer->running(); }, 10'000)) << "watches the window it is in now";
}
