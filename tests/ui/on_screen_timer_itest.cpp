// The animation clock and its frames against a real X server: the window system, not the
// widgets, says that the window was unmapped or minimised, and shows what reached it.
#include "support/test_services.h"
#include "ui/on_screen_timer.h"
#include "ui/opaque_layer.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/program_window.h" // after Qt and gtest, which Xlib's macros break

#include <cstdlib>
#include <functional>
#include <memory>

using namespace quillon;

namespace {

using DisplayPtr = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

QApplication& xApp(const std::string& display)
{
    static int argc = 1;
    static char name[] = "quillon-ui-x-tests";
    static char* argv[] = { name, nullptr };
    static QApplication* app = [&] {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace

TEST(OnScreenTimerOnX, StopsWhileTheWindowIsUnmappedOrMinimisedByTheWindowSystem)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_DISPLAY", "Xvfb");
    const std::string name = test::serviceEnv("QUILLON_TEST_DISPLAY");
    xApp(name);
    DisplayPtr display(XOpenDisplay(name.c_str()), XCloseDisplay);
    ASSERT_NE(display, nullptr) << "cannot open display " << name;

    QWidget window;
    window.resize(200, 200);
    auto* animated = new QWidget(&window);
    animated->setGeometry(10, 10, 50, 50);
    int ticks = 0;
    auto* timer = new OnScreenTimer(animated, 10, [&] { ++ticks; });
    timer->setWanted(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, 10'000));
    const Window native = window.winId();

    // Unmapped (as when its workspace is switched away): the widgets stay shown, the window is
    // not exposed.
    XUnmapWindow(display.get(), native);
    XSync(display.get(), False);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->running(); }, 10'000));
    EXPECT_TRUE(animated->isVisible());
    const int stopped = ticks;
    QTest::qWait(200);
    EXPECT_EQ(ticks, stopped) << "no frame while not exposed";
    XMapWindow(display.get(), native);
    XSync(display.get(), False);
    EXPECT_TRUE(QTest::qWaitFor([&] { return timer->running(); }, 10'000));

    // Minimised by the window manager.
    test::setMinimised(display.get(), native, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->running(); }, 10'000));
    test::setMinimised(display.get(), native, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return timer->running(); }, 10'000));
}

TEST(OpaqueLayerOnX, ItsFramesReachTheXServer)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_DISPLAY", "Xvfb");
    xApp(test::serviceEnv("QUILLON_TEST_DISPLAY"));

    // Two windows side by side, each a translucent fill with a layer on it whose shade changes:
    // one animated by frames, its twin repainted the toolkit's way.
    int shade = 0;
    struct Window {
        explicit Window(int& shade, int x)
            : layer(new OpaqueLayer([&shade](QPainter& painter) { painter.fillRect(QRect(4, 4, 22, 22), QColor(0, 0, shade, 128)); },
                                    &window))
        {
            window.setAutoFillBackground(true);
            window.setPalette(QPalette(QColor(0, 160, 0)));
            window.setGeometry(x, 0, 120, 120);
            layer->setGeometry(40, 40, 30, 30);
            window.show();
        }
        QImage shown() const { return window.screen()->grabWindow(window.winId()).toImage().copy(layer->geometry()); }
        QWidget window;
        OpaqueLayer* layer;
    } animated(shade, 0), twin(shade, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&animated.window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&twin.window));
    QTest::qWait(50);

    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        shade += 60;
        const int frames = animated.layer->frames();
        animated.layer->refresh();
        twin.layer->update();
        QTest::qWait(50);
        ASSERT_EQ(animated.layer->frames(), frames + 1) << "painted as a frame";
        EXPECT_EQ(animated.shown(), twin.shown());
    }
}
