/*
 * Checks which scenes start the model: the display window alone leaves it stopped, while the main
 * window, the tray icon or the menu panel starts it. Every test makes its scenes through the
 * fixture, brings one up by window name, placeTrayIcon(), toggleMenuPanel() or launch(), then
 * looks at the widgets and the model. The scenes are locals of the test, so they go before the
 * model, settings and workspace they were given.
 */
#include "app/qt_test_app.h"
#include "app/scenes.h"
#include "models/mac_model.h"
#include "support/fake_workspace.h"
#include "support/model_fixture.h"
#include "wire/phone_port.h"
#include "wire/udp_endpoint.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSystemTrayIcon>
#include <QWidget>

namespace quillon {
namespace {

// The scenes over a model of fakes whose endpoint binds 127.0.0.1:8765 when it starts.
class ScenesTest : public ::testing::Test {
protected:
    // A constructor's body runs after the member initialisers, so the model below is made before
    // this call and the scenes after it.
    ScenesTest() { test::testApp(); }

    std::unique_ptr<Scenes> makeScenes(bool trayIcon)
    {
        return std::make_unique<Scenes>(*model, fixture.settings, workspace, Scenes::Options { {}, trayIcon });
    }

    test::ModelFixture fixture { "127.0.0.1" };
    test::FakeWorkspace workspace;
    // Must stay below fixture: members are initialised in the order they are declared, and this
    // one calls fixture.makeModel().
    std::shared_ptr<MacModel> model = fixture.makeModel();
};

TEST_F(ScenesTest, DisplayAloneStartsNothingAndTheMainWindowStartsTheModel)
{
    auto scenes = makeScenes(false);
    ASSERT_TRUE(scenes->windows().open("display"));
    QWidget* display = scenes->displayWindow();
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->isVisible());
    EXPECT_EQ(display->windowTitle(), QStringLiteral("Party display"));
    EXPECT_EQ(display->size(), QSize(1280, 720));
    EXPECT_EQ(scenes->mainWindow(), nullptr);
    EXPECT_FALSE(model->started());
    // Port 0 means not bound yet; the same endpoint reports kPhonePort once the main window has
    // started the model.
    EXPECT_EQ(model->endpoint()->port(), 0);

    ASSERT_TRUE(scenes->windows().open("main"));
    QWidget* main = scenes->mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->size(), QSize(960, 700));
    EXPECT_TRUE(model->started());
    EXPECT_EQ(model->endpoint()->port(), kPhonePort);

    // Single windows: closing hides, opening again brings back the same one; starting again
    // does nothing.
    main->close();
    EXPECT_FALSE(main->isVisible());
    scenes->windows().open("main");
    EXPECT_EQ(scenes->mainWindow(), main);
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(scenes->windows().open("settings"));
}

TEST_F(ScenesTest, TrayIconAloneStartsTheModel)
{
    auto scenes = makeScenes(true);
    scenes->placeTrayIcon();
    EXPECT_TRUE(model->started());
    EXPECT_EQ(scenes->mainWindow(), nullptr);
    ASSERT_NE(scenes->trayIcon(), nullptr);
    EXPECT_FALSE(scenes->trayIcon()->icon().isNull());
}

TEST_F(ScenesTest, MenuPanelStartsTheModelAndItsButtonOpensTheMainWindow)
{
    auto scenes = makeScenes(false);
    scenes->toggleMenuPanel();
    QWidget* panel = scenes->menuPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(model->started());
    EXPECT_EQ(scenes->mainWindow(), nullptr);
    // The pointer from the first toggle is used again after the second and third, so hiding the
    // panel must not delete it.
    scenes->toggleMenuPanel();
    EXPECT_FALSE(panel->isVisible());
    scenes->toggleMenuPanel();
    EXPECT_TRUE(panel->isVisible());

    auto* open = panel->findChild<QAbstractButton*>(QStringLiteral("openWindowButton"));
    ASSERT_NE(open, nullptr);
    open->click();
    ASSERT_NE(scenes->mainWindow(), nullptr);
    EXPECT_TRUE(scenes->mainWindow()->isVisible());
}

TEST_F(ScenesTest, LaunchShowsTheMainWindowAndTheIconWhereThereIsATray)
{
    for (const bool tray : { false, true }) {
        SCOPED_TRACE(tray ? "tray" : "no tray");
        auto scenes = makeScenes(tray);
        scenes->launch();
        ASSERT_NE(scenes->mainWindow(), nullptr);
        EXPECT_TRUE(scenes->mainWindow()->isVisible());
        // Compares both ways: without a tray the icon must be null, with one it must exist.
        EXPECT_EQ(scenes->trayIcon() != nullptr, tray);
        EXPECT_TRUE(model->started());
    }
}

} // namespace
} // namespace quillon
