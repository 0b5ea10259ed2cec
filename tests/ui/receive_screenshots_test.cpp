// Pictures of the Receive page with two phones playing, in both appearances; written under the
// build folder's screenshots/. Checks that what the picture must show is there and visible.
#include "ui/active_row.h"
#include "ui/main_window_view.h"
#include "ui/receive_header.h"
#include "ui/receive_panel.h"
#include "receive_test.h"

#include <QImage>
#include <QLabel>

using namespace quillon;

namespace {

class ReceiveScreenshots : public test::ReceiveTest, public ::testing::WithParamInterface<Appearance> {
protected:
    QString suffix() const { return GetParam() == Appearance::dark ? QStringLiteral("-dark") : QStringLiteral("-light"); }

    // Two phones playing: Ann talks and is recorded and always allowed, Ben plays on the USB
    // speakers, muted. One phone is blocked, the noise gate is on.
    void twoPlaying()
    {
        admit("10.0.0.2", "Ann's iPhone");
        admit("10.0.0.3", "Ben's Pixel");
        rx().setRoute("10.0.0.3", "usb");
        rx().setMuted("10.0.0.3", true);
        rx().toggleRecording("10.0.0.2");
        rx().setTrusted("Ann's iPhone", true);
        rx().decline(IncomingRequest { "10.0.0.9", 8765, "Mallory", "", fixture.time.now() }, true);
        rx().setGateOn(true);
        rx().applyVoice(VoiceSettings { VoiceLook::hall, { -6, -2, 0, 4, 3 }, 3 });
        sound("10.0.0.2");
    }

    static bool shown(const QWidget& parent, const char* name)
    {
        auto* widget = child<QWidget>(parent, name);
        return widget != nullptr && widget->isVisible();
    }
};

} // namespace

TEST_P(ReceiveScreenshots, TwoPhonesPlaying)
{
    Theme::setAppearance(GetParam());
    twoPlaying();
    // The main window on the Receive page, tall enough for the whole page.
    MainWindowView view(*model, rx(), workspace, windows, [] { return false; }, { "quillon", "-tab", "1" });
    view.resize(960, 2000);
    view.show();
    refreshViews();
    settleLayouts();
    screenshot(view, "receive-playing" + suffix());
    auto& panel = *view.findChild<ReceivePanel*>();
    EXPECT_EQ(panel.visibleRegion().boundingRect(), panel.rect()) << "the whole page is in the picture";

    auto* header = panel.findChild<ReceiveHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(child<QLabel>(*header, "headerTitle")->text(), QStringLiteral("Playing on this desktop"));
    EXPECT_EQ(child<QLabel>(*header, "headerDetail")->text(), QStringLiteral("Ann's iPhone is talking"));
    EXPECT_TRUE(shown(*header, "stopAllButton"));
    ASSERT_EQ(panel.rows().size(), 2u);
    for (ActiveRow* row : panel.rows())
        EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(child<QLabel>(*panel.rows()[0], "stateText")->text(), QStringLiteral("Talking"));
    EXPECT_TRUE(shown(*panel.rows()[0], "recordingMark"));
    EXPECT_EQ(child<QLabel>(*panel.rows()[1], "stateText")->text(), QStringLiteral("Muted"));
    EXPECT_FALSE(shown(*panel.rows()[1], "recordingMark"));
    EXPECT_FALSE(shown(panel, "phoneGuide"));
    EXPECT_TRUE(shown(panel, "thresholdRow"));
    EXPECT_TRUE(shown(panel, "trustedList"));
    EXPECT_TRUE(shown(panel, "blockedList"));

    // The header stands on the green-blue gradient: its top-leading area is green first.
    const QImage image = header->grab().toImage();
    const QColor corner = image.pixelColor(30, 12);
    EXPECT_GT(corner.green(), corner.red());
    EXPECT_GT(corner.green(), corner.blue());
}

TEST_P(ReceiveScreenshots, NothingPlaying)
{
    Theme::setAppearance(GetParam());
    MainWindowView view(*model, rx(), workspace, windows, [] { return false; }, { "quillon", "-tab", "1" });
    view.resize(960, 700);
    view.show();
    refreshViews();
    settleLayouts();
    screenshot(view, "receive-idle" + suffix());

    EXPECT_TRUE(shown(view, "phoneGuide"));
    EXPECT_FALSE(shown(view, "activeRows"));
    auto* header = view.findChild<ReceiveHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(shown(*header, "stopAllButton"));
    EXPECT_EQ(child<QLabel>(*header, "headerTitle")->text(), QStringLiteral("This desktop is ready"));
    // Blue-violet: blue first.
    const QColor corner = header->grab().toImage().pixelColor(30, 12);
    EXPECT_GT(corner.blue(), corner.green());
    EXPECT_GT(corner.blue(), corner.red());
}

INSTANTIATE_TEST_SUITE_P(Appearances, ReceiveScreenshots, ::testing::Values(Appearance::light, Appearance::dark),
                         [](const auto& info) { return info.param == Appearance::dark ? "Dark" : "Light"; });
