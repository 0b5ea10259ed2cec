// Pictures of the windows in both appearances, for a look by eye; written under the build
// folder's screenshots/.
#include "ui/display_view.h"
#include "ui/main_window_view.h"
#include "ui/menu_view.h"
#include "ui/window_registry.h"
#include "ui_test.h"

#include <QImage>

using namespace quillon;

namespace {

class Screenshots : public test::UiTest, public ::testing::WithParamInterface<Appearance> {
protected:
    QString suffix() const { return GetParam() == Appearance::dark ? QStringLiteral("-dark") : QStringLiteral("-light"); }

    // A busy moment: phones around, one playing here, one asking, a notice.
    void busy()
    {
        fixture.discover("Kitchen", "10.0.0.3", 8765, { { "name", "Kitchen" } });
        startStreaming("10.0.0.2", "Ann's phone");
        admit("10.0.0.4", "Living room");
        ask("10.0.0.7", "Bob's Pixel", "voice");
        model->show("Bob's Pixel said not now.");
    }
};

} // namespace

TEST_P(Screenshots, MainWindow)
{
    Theme::setAppearance(GetParam());
    busy();
    MainWindowView view(*model, rx(), [] { return true; }, { "quillon", "-tab", "0" });
    view.resize(960, 700);
    view.show();
    QCoreApplication::processEvents();
    screenshot(view, "main-window" + suffix());

    view.setTab(MacTab::party);
    QCoreApplication::processEvents();
    screenshot(view, "main-window-party" + suffix());

    // The backdrop is the window background with its glows: one corner is not the plain colour.
    const QImage image = view.grab().toImage();
    EXPECT_NE(image.pixelColor(image.width() - 5, image.height() - 5).rgb(), Theme::windowBackground().rgb());
}

TEST_P(Screenshots, MenuAndDisplayShells)
{
    Theme::setAppearance(GetParam());
    busy();
    WindowRegistry windows;
    MenuView menu(rx(), windows);
    menu.show();
    QCoreApplication::processEvents();
    screenshot(menu, "menu" + suffix());

    DisplayView display;
    display.resize(1280, 720);
    display.show();
    QCoreApplication::processEvents();
    screenshot(display, "display" + suffix());
}

INSTANTIATE_TEST_SUITE_P(Appearances, Screenshots, ::testing::Values(Appearance::light, Appearance::dark),
                         [](const auto& info) { return info.param == Appearance::dark ? "Dark" : "Light"; });
