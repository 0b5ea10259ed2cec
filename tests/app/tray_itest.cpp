// The tray icon and its panel on a real X display with a tray host (trayer), as a desktop shows
// them. The model of fakes binds 127.0.0.1:8765 when the icon starts it.
#include "app/scenes.h"
#include "models/mac_model.h"
#include "support/fake_workspace.h"
#include "support/model_fixture.h"
#include "support/test_services.h"
#include "ui/menu_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include <chrono>
#include <functional>

namespace quillon {
namespace {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The one QApplication of this program, on the test's X display.
QApplication& xApp(const std::string& display)
{
    static int argc = 1;
    static char name[] = "quillon-tray-test";
    static char* argv[] = { name, nullptr };
    static QApplication* app = [&display] {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("DISPLAY", display.c_str(), 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLON_REQUIRE_SERVICE("QUILLON_TEST_DISPLAY", "Xvfb");
        const std::string display = test::serviceEnv("QUILLON_TEST_DISPLAY");
        xApp(display);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
        trayer.setProcessEnvironment(environment);
        trayer.setProcessChannelMode(QProcess::ForwardedChannels);
        trayer.start(QStringLiteral("trayer"), { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                 QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("24"),
                                                 QStringLiteral("--widthtype"), QStringLiteral("request") });
        ASSERT_TRUE(trayer.waitForStarted(5000)) << "trayer is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE(spinUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "no tray host came up";
    }

    void TearDown() override
    {
        scenes.reset();
        trayer.terminate();
        trayer.waitForFinished(5000);
    }

    test::ModelFixture fixture { "127.0.0.1" };
    test::FakeWorkspace workspace;
    std::shared_ptr<MacModel> model = fixture.makeModel();
    std::unique_ptr<Scenes> scenes;
    QProcess trayer;
};

TEST_F(TrayTest, IconSitsInTheTrayAndItsClickShowsThePanelBesideIt)
{
    scenes = std::make_unique<Scenes>(*model, fixture.settings, workspace, Scenes::Options { {}, true });
    scenes->placeTrayIcon();
    QSystemTrayIcon* tray = scenes->trayIcon();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(model->started());
    // Embedded: the host gave the icon its place.
    ASSERT_TRUE(spinUntil([tray] { return tray->geometry().isValid() && !tray->geometry().isEmpty(); }));
    const QRect icon = tray->geometry();

    scenes->toggleMenuPanel();
    QWidget* panel = scenes->menuPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(spinUntil([panel] { return panel->isVisible(); }));
    EXPECT_EQ(panel->width(), MenuView::kWidth);
    // The tray is at the top: the panel hangs under the icon, on the screen.
    EXPECT_GE(panel->y(), icon.bottom());
    EXPECT_LT(panel->y(), icon.bottom() + 40);
    EXPECT_TRUE(panel->screen()->geometry().contains(panel->frameGeometry()));

    // "Open window" raises the one main window; a second time it is the same window.
    panel->findChild<QAbstractButton*>(QStringLiteral("openWindowButton"))->click();
    QWidget* main = scenes->mainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(spinUntil([main] { return main->isVisible(); }));
    if (!panel->isVisible())
        scenes->toggleMenuPanel();
    panel->findChild<QAbstractButton*>(QStringLiteral("openWindowButton"))->click();
    EXPECT_EQ(scenes->mainWindow(), main);
    int mains = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        mains += window->objectName() == QStringLiteral("main") ? 1 : 0;
    EXPECT_EQ(mains, 1);
}

} // namespace
} // namespace quillon
