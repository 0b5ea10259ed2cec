/*
 * Checks the remote card for a discovered TV in both directions. Text fed to the model's
 * handleControl stands for what the TV reports, and clicks on the card stand for orders given from
 * this desktop. The model keeps its record of the TV under the TV's address, and the card shows it
 * after a refresh. Mute, play and volume change that record, whereas the screen, party and stop
 * commands leave none.
 */
#include "ui/button_face.h"
#include "ui/device_tile.h"
#include "ui/themed_slider.h"
#include "ui/tv_remote_card.h"
#include "ui_test.h"
#include "wire/control_type.h"

#include <QLabel>
#include <QLayout>
#include <QMenu>

using namespace quillon;

namespace {

class TVRemoteCardTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        discoverPhone("Lounge", "10.0.0.5", "tv");
        // card() takes the first TV, so there must be one. A fatal failure in SetUp keeps the test
        // body from running.
        ASSERT_EQ(model->tvDevices().size(), 1u);
    }

    std::unique_ptr<TVRemoteCard> card(bool compact = false)
    {
        return std::make_unique<TVRemoteCard>(*model, model->tvDevices().front(), compact);
    }

    void hear(ControlType type, const std::string& text)
    {
        // Uses the address under which SetUp found the TV; the model keeps its records by address,
        // so any other would not reach this card.
        model->handleControl(type, text, "10.0.0.5", 8765);
        refreshViews();
    }

    static QString text(const TVRemoteCard& card, const char* name) { return child<QLabel>(card, name)->text(); }
};

} // namespace

TEST_F(TVRemoteCardTest, ATVNotHeardFromYet)
{
    auto tv = card();
    EXPECT_EQ(text(*tv, "tvTitle"), QStringLiteral("Lounge · Apple TV"));
    EXPECT_EQ(text(*tv, "tvSubtitle"), QStringLiteral("Remote"));
    EXPECT_EQ(child<DeviceTile>(*tv, "deviceTile")->symbol(), "tv");
    EXPECT_TRUE(child<DeviceTile>(*tv, "deviceTile")->selected());
    EXPECT_EQ(symbolOf(*child<QPushButton>(*tv, "tvMuteButton")), "speaker.wave.2.fill");
    // Before any report the card assumes a TV that is playing, unmuted and at half volume, so the
    // button offers pause.
    EXPECT_EQ(symbolOf(*child<QPushButton>(*tv, "playPauseButton")), "pause.circle.fill");
    EXPECT_EQ(child<ThemedSlider>(*tv, "volumeSlider")->number(), 50.0);
    EXPECT_EQ(text(*tv, "volumeText"), QStringLiteral("50%"));

    QStringList screens;
    for (QAction* item : tv->screenMenu()->actions())
        screens << item->text();
    EXPECT_EQ(screens, (QStringList { "Now playing", "Up next (queue)", "Lyrics", "Party room code" }));
    EXPECT_EQ(child<QPushButton>(*tv, "partyButton")->text(), QStringLiteral("Party room"));
    EXPECT_EQ(symbolOf(*child<QPushButton>(*tv, "partyButton")), "party.popper");
    EXPECT_EQ(child<QPushButton>(*tv, "tvStopButton")->text(), QStringLiteral("Stop"));
    EXPECT_EQ(symbolOf(*child<QPushButton>(*tv, "tvStopButton")), "stop.fill");
    EXPECT_EQ(symbolOf(*child<QPushButton>(*tv, "screenButton")), "rectangle.on.rectangle");
}

TEST_F(TVRemoteCardTest, MuteShowsTheLastOrderGivenFromHere)
{
    auto tv = card();
    auto* mute = child<QPushButton>(*tv, "tvMuteButton");
    EXPECT_EQ(mute->toolTip(), QStringLiteral("Mute the TV"));
    mute->click();
    // The click changes the model at once; the icon follows only after the refresh.
    EXPECT_TRUE(model->phones().at("10.0.0.5").muted);
    refreshViews();
    EXPECT_EQ(symbolOf(*mute), "speaker.slash.fill");
    // Only the icon tells the state, as the tooltip stays the same when muted.
    EXPECT_EQ(mute->toolTip(), QStringLiteral("Mute the TV"));

    // What the TV itself reports leaves the order as it was.
    hear(ControlType::playbackStatus, "playing,30");
    // The report carries the play state and the volume, here 30, but nothing about mute.
    EXPECT_EQ(symbolOf(*mute), "speaker.slash.fill");

    mute->click();
    refreshViews();
    EXPECT_FALSE(model->phones().at("10.0.0.5").muted);
    EXPECT_EQ(symbolOf(*mute), "speaker.wave.2.fill");
}

TEST_F(TVRemoteCardTest, TitlePlayPauseAndVolumeFollowTheTV)
{
    auto tv = card();
    hear(ControlType::title, "Moon River");
    EXPECT_EQ(text(*tv, "tvSubtitle"), QStringLiteral("Moon River"));
    hear(ControlType::title, "");
    // An empty title clears the old one and brings the default subtitle back.
    EXPECT_EQ(text(*tv, "tvSubtitle"), QStringLiteral("Remote"));

    hear(ControlType::playbackStatus, "paused,70");
    auto* playPause = child<QPushButton>(*tv, "playPauseButton");
    // The icon shows what a click would do, not the current state: paused shows play, and playing
    // shows pause.
    EXPECT_EQ(symbolOf(*playPause), "play.circle.fill");
    EXPECT_EQ(text(*tv, "volumeText"), QStringLiteral("70%"));
    // The model expects success and flips the state itself, so the icon changes without a new
    // report from the TV.
    playPause->click();
    EXPECT_EQ(model->phones().at("10.0.0.5").playing, true); // marked before the TV answers
    refreshViews();
    EXPECT_EQ(symbolOf(*playPause), "pause.circle.fill");

    child<ThemedSlider>(*tv, "volumeSlider")->setValue(1250);
    // The model holds whole percent: 1250 on the slider's integer scale becomes 12.
    EXPECT_EQ(model->phones().at("10.0.0.5").volume, 12);
}

TEST_F(TVRemoteCardTest, CommandsOnlySendAndChangeNothingShown)
{
    auto tv = card();
    // Triggers every screen entry. Unlike a mute order, none of these may create a record for the
    // address, or the card would have new state to show.
    for (QAction* item : tv->screenMenu()->actions())
        item->trigger();
    child<QPushButton>(*tv, "partyButton")->click();
    child<QPushButton>(*tv, "tvStopButton")->click();
    refreshViews();
    // The screen, party and stop commands keep no record (the wire test sees them go).
    EXPECT_EQ(model->phones().count("10.0.0.5"), 0u);
    EXPECT_EQ(text(*tv, "tvSubtitle"), QStringLiteral("Remote"));
}

TEST_F(TVRemoteCardTest, CompactOnlyTightensThePadding)
{
    for (const bool compact : { false, true }) {
        auto tv = card(compact);
        // Only the outer margins differ, 12 against 16; the spacing inside is 12 in both forms.
        EXPECT_EQ(tv->layout()->contentsMargins(), compact ? QMargins(12, 12, 12, 12) : QMargins(16, 16, 16, 16));
        EXPECT_EQ(tv->content()->layout()->spacing(), 12);
    }
}
