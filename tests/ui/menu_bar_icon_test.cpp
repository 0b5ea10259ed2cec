#include "ui/menu_bar_icon.h"
#include "ui_test.h"

#include <QSignalSpy>

using namespace quillon;

namespace {

class MenuBarIconTest : public test::UiTest {};

} // namespace

TEST_F(MenuBarIconTest, SymbolFollowsPlayingHereThenStreaming)
{
    MenuBarIcon icon(*model, rx());
    QSignalSpy changes(&icon, &MenuBarIcon::changed);
    EXPECT_EQ(icon.name(), "waveform.circle");

    // Receive muted with nobody playing here changes nothing.
    rx().setReceiveMuted(true);
    refreshViews(&icon);
    EXPECT_EQ(icon.name(), "waveform.circle");
    EXPECT_EQ(changes.count(), 0);

    startStreaming();
    refreshViews(&icon);
    EXPECT_EQ(icon.name(), "waveform.circle.fill");
    model->setTalking(true);
    refreshViews(&icon);
    EXPECT_EQ(icon.name(), "mic.fill");
    model->setTalking(false);
    refreshViews(&icon);
    EXPECT_EQ(icon.name(), "waveform.circle.fill");

    // A phone playing here wins over streaming.
    admit("10.0.0.9", "Bob");
    refreshViews(&icon);
    EXPECT_EQ(icon.name(), "speaker.slash.fill");
    rx().setReceiveMuted(false);
    refreshViews(&icon);
    EXPECT_EQ(icon.name(), "speaker.wave.3.fill");
    EXPECT_EQ(changes.count(), 5);

    EXPECT_FALSE(MenuBarIcon::icon(icon.name(), Qt::white).isNull());
}
