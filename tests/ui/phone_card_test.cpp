/*
 * Checks a phone card against the model, both ways. A card is built for a discovered device;
 * messages from its phone are fed to the model under the phone's address, and the widgets are read
 * after a refresh. Clicks and slider moves go the other way and are read from the model's record
 * for that address, or from the settings for the selection. Records are keyed by address but the
 * selection by label, so two devices with one label share a tick.
 */
#include "ui/button_face.h"
#include "ui/device_tile.h"
#include "ui/dot.h"
#include "ui/phone_card.h"
#include "ui/spinner.h"
#include "ui/symbol_label.h"
#include "ui/themed_label.h"
#include "ui/themed_slider.h"
#include "ui_test.h"
#include "wire/control_type.h"

#include <QCheckBox>
#include <QLayout>

using namespace std::chrono_literals;
using namespace quillon;

namespace {

class PhoneCardTest : public test::UiTest {
protected:
    // A card for the discovered device labelled `name`.
    std::unique_ptr<PhoneCard> card(const std::string& name, bool compact = false)
    {
        // The first device with the label wins. Where two devices share one, a test has to build
        // its cards from devices() by index instead.
        for (const auto& device : model->discovery().devices())
            if (device.device == name)
                return std::make_unique<PhoneCard>(*model, device, compact);
        // A fatal failure can be raised only in a function returning void, so this one is recorded
        // and null is returned.
        ADD_FAILURE() << "not discovered: " << name;
        return nullptr;
    }

    // A message from the phone at `ip`.
    void hear(const std::string& ip, ControlType type, const std::string& text = "")
    {
        // The address decides which phone's record the message lands in. The refresh is part of
        // the helper, so a test can read the card on its next line.
        model->handleControl(type, text, ip, 8765);
        refreshViews();
    }

    static QString text(const PhoneCard& card, const char* name) { return child<QLabel>(card, name)->text(); }
    static std::string symbol(const PhoneCard& card, const char* name)
    {
        return symbolOf(*child<QPushButton>(card, name));
    }
};

} // namespace

TEST_F(PhoneCardTest, APhoneNotHeardFromYet)
{
    discoverPhone("Ann", "10.0.0.2");
    auto ann = card("Ann");
    EXPECT_EQ(text(*ann, "deviceLabel"), QStringLiteral("Ann"));
    EXPECT_EQ(child<DeviceTile>(*ann, "deviceTile")->symbol(), "iphone.gen3");
    EXPECT_FALSE(child<DeviceTile>(*ann, "deviceTile")->selected());
    EXPECT_EQ(text(*ann, "linkText"), QStringLiteral("Ready"));
    EXPECT_FALSE(child<Dot>(*ann, "linkDot")->isHidden());
    EXPECT_EQ(child<Dot>(*ann, "linkDot")->color(), Theme::secondaryText());
    // The battery and now-playing rows stay hidden until the phone reports something for them,
    // while volume starts at a default of 50.
    EXPECT_TRUE(child<QWidget>(*ann, "battery")->isHidden());
    EXPECT_TRUE(child<QWidget>(*ann, "nowPlaying")->isHidden());
    EXPECT_EQ(child<ThemedSlider>(*ann, "volumeSlider")->number(), 50.0);
    EXPECT_EQ(text(*ann, "volumeText"), QStringLiteral("50%"));
    EXPECT_FALSE(child<QCheckBox>(*ann, "selectSwitch")->isChecked());
    EXPECT_FALSE(ann->selected());
    // Only listening changes nothing in the model.
    EXPECT_TRUE(model->phones().empty());
}

TEST_F(PhoneCardTest, LinkMarkAndTextFollowTheInvitation)
{
    discoverPhone("Ann", "10.0.0.2");
    auto ann = card("Ann");
    // A null `dot` means the spinner is expected in place of the dot; otherwise the dot must show
    // in the given colour and the spinner be hidden. The parameter `text` hides the fixture's
    // function of that name, hence the qualified call.
    const auto expect = [&](const char* text, const QColor* dot) {
        refreshViews();
        EXPECT_EQ(PhoneCardTest::text(*ann, "linkText"), QString::fromUtf8(text));
        EXPECT_EQ(child<Spinner>(*ann, "linkSpinner")->isHidden(), dot != nullptr);
        EXPECT_EQ(child<Dot>(*ann, "linkDot")->isHidden(), dot == nullptr);
        if (dot) {
            EXPECT_EQ(child<Dot>(*ann, "linkDot")->color(), *dot);
        }
    };
    // The phone's room shows only while the link is idle.
    hear("10.0.0.2", ControlType::hostInfo, "80,0|Kitchen party");
    // Kept in named variables because expect() takes a pointer to the colour.
    const QColor secondary = Theme::secondaryText();
    const QColor green = Theme::green();
    const QColor amber = Theme::amber();
    expect("Kitchen party", &secondary);

    startStreaming("10.0.0.2", "Ann");
    expect("Waiting for the phone to allow…", nullptr);
    hear("10.0.0.2", ControlType::accept);
    expect("Playing your desktop's sound", &green);
    hear("10.0.0.2", ControlType::decline);
    expect("Said not now", &amber);

    // Invited again (untick, tick) and left unanswered for 30 s.
    model->toggleSelection(model->discovery().devices().front());
    // The first toggle took Ann out of the selection and this one puts her back, which replaces
    // the declined state with a new invitation. The 30 s are then moved on the fixture's time.
    model->toggleSelection(model->discovery().devices().front());
    fixture.time.advance(30s);
    expect("Did not answer. Is the app open?", &amber);
}

TEST_F(PhoneCardTest, BatterySymbolAndColour)
{
    // The levels sit on both sides of each step: 61 shows the 75percent symbol and 60 the
    // 50percent one, 26 still shows 50percent and 25 drops to 25percent, 21 is plain and 20 is
    // red. A 1 after the comma gives the bolt symbol at 20 and at 95 alike, and 20 is then no
    // longer red.
    const struct {
        const char* report;
        const char* symbol;
        bool red;
        const char* text;
    } cases[] = {
        { "61,0|", "battery.75percent", false, "61%" },  { "60,0|", "battery.50percent", false, "60%" },
        { "26,0|", "battery.50percent", false, "26%" },  { "25,0|", "battery.25percent", false, "25%" },
        { "21,0|", "battery.25percent", false, "21%" },  { "20,0|", "battery.25percent", true, "20%" },
        { "20,1|", "battery.100percent.bolt", false, "20%" }, { "95,1|", "battery.100percent.bolt", false, "95%" },
    };
    discoverPhone("Ann", "10.0.0.2");
    auto ann = card("Ann");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        // One card takes all the reports in turn, so each must replace what the last one left:
        // "20,1|" has to clear the red that "20,0|" set.
        hear("10.0.0.2", ControlType::hostInfo, c.report);
        EXPECT_FALSE(child<QWidget>(*ann, "battery")->isHidden());
        auto* symbol = child<SymbolLabel>(*ann, "batterySymbol");
        EXPECT_EQ(symbol->symbol(), c.symbol);
        const QColor colour = c.red ? Theme::red() : Theme::secondaryText();
        EXPECT_EQ(symbol->color(), colour);
        EXPECT_EQ(text(*ann, "batteryText"), QString::fromUtf8(c.text));
        EXPECT_EQ(child<QLabel>(*ann, "batteryText")->palette().color(QPalette::WindowText), colour);
    }
}

TEST_F(PhoneCardTest, NowPlayingRowAndItsPlayPauseRule)
{
    discoverPhone("Ann", "10.0.0.2");
    discoverPhone("Bob", "10.0.0.3");
    auto ann = card("Ann");

    // A title from a phone that never said whether it plays: a tap pauses it.
    hear("10.0.0.2", ControlType::title, "Blue in Green");
    EXPECT_FALSE(child<QWidget>(*ann, "nowPlaying")->isHidden());
    EXPECT_EQ(text(*ann, "nowPlayingTitle"), QStringLiteral("Blue in Green"));
    EXPECT_EQ(symbol(*ann, "playPauseButton"), "pause.circle.fill");
    child<QPushButton>(*ann, "playPauseButton")->click();
    // The record changes with the click itself, without an answer from the phone; the button's
    // symbol is checked after the refresh.
    EXPECT_EQ(model->phones().at("10.0.0.2").playing, false);
    refreshViews();
    EXPECT_EQ(symbol(*ann, "playPauseButton"), "play.circle.fill");

    // Known paused with no title: "Nothing playing", and a tap plays.
    hear("10.0.0.2", ControlType::title, "");
    // With the title now empty, it is the known playback state that keeps the row visible. A phone
    // that has reported neither has no row at all.
    hear("10.0.0.2", ControlType::playbackStatus, "paused,40");
    EXPECT_FALSE(child<QWidget>(*ann, "nowPlaying")->isHidden());
    EXPECT_EQ(text(*ann, "nowPlayingTitle"), QStringLiteral("Nothing playing"));
    child<QPushButton>(*ann, "playPauseButton")->click();
    EXPECT_EQ(model->phones().at("10.0.0.2").playing, true);

    // Previous and next go to this phone alone; the other phone gets no record.
    hear("10.0.0.2", ControlType::playbackStatus, "paused,40");
    child<QPushButton>(*ann, "nextButton")->click();
    EXPECT_EQ(model->phones().at("10.0.0.2").playing, true);
    // Paused once more, so that the true below can come only from the previous button and is not
    // left over from next. Either button sets a paused phone playing.
    hear("10.0.0.2", ControlType::playbackStatus, "paused,40");
    child<QPushButton>(*ann, "previousButton")->click();
    EXPECT_EQ(model->phones().at("10.0.0.2").playing, true);
    EXPECT_EQ(model->phones().count("10.0.0.3"), 0u);
}

TEST_F(PhoneCardTest, VolumeSliderSendsEveryValueAsAWholeNumber)
{
    discoverPhone("Ann", "10.0.0.2");
    auto ann = card("Ann");
    auto* slider = child<ThemedSlider>(*ann, "volumeSlider");
    // The fraction is cut off, not rounded: 4275 is 42.75 and 4299 is 42.99, and both give 42,
    // while 9999 gives 99 and only the full 10000 gives 100.
    const struct {
        int position; // in hundredths
        int64_t volume;
    } moves[] = { { 4275, 42 }, { 4299, 42 }, { 0, 0 }, { 9999, 99 }, { 10000, 100 } };
    for (const auto& move : moves) {
        slider->setValue(move.position); // as a drag or a key does
        // at() throws for an unknown address, so the first move must already have created the
        // phone's record.
        EXPECT_EQ(model->phones().at("10.0.0.2").volume, move.volume) << move.position;
    }
    refreshViews();
    EXPECT_EQ(text(*ann, "volumeText"), QStringLiteral("100%"));

    // A volume the phone reports moves the slider and the text; nothing is sent back for it.
    hear("10.0.0.2", ControlType::playbackStatus, "playing,35");
    // The number after the comma in the status is the volume: "playing,35" puts the slider at 35.
    EXPECT_EQ(slider->number(), 35.0);
    EXPECT_EQ(text(*ann, "volumeText"), QStringLiteral("35%"));
}

TEST_F(PhoneCardTest, TheSwitchTicksTheLabelForEveryCardThatShowsIt)
{
    discoverPhone("Ann", "10.0.0.2");
    fixture.discover("ann-tablet", "10.0.0.9", 8765, { { "name", "Ann" } }); // the same label
    refreshViews();
    ASSERT_EQ(model->discovery().devices().size(), 2u);
    // Built by index, since card("Ann") would return the first device both times.
    auto first = std::make_unique<PhoneCard>(*model, model->discovery().devices()[0], false);
    auto second = std::make_unique<PhoneCard>(*model, model->discovery().devices()[1], false);
    auto* toggle = child<QCheckBox>(*first, "selectSwitch");
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Play desktop sound on this phone"));

    toggle->click();
    refreshViews();
    // One stored label stands for both devices, which is why a click on the first card must also
    // tick the second.
    EXPECT_EQ(fixture.settings.textList("selectedPhones"), (std::vector<std::string> { "Ann" }));
    for (auto* card : { first.get(), second.get() }) {
        EXPECT_TRUE(card->selected());
        EXPECT_TRUE(child<QCheckBox>(*card, "selectSwitch")->isChecked());
        EXPECT_TRUE(child<DeviceTile>(*card, "deviceTile")->selected());
    }
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Stop playing desktop sound here"));

    // Unticked from the other card: the shared label leaves the settings, so the first card must
    // lose its tick too.
    child<QCheckBox>(*second, "selectSwitch")->click();
    refreshViews();
    EXPECT_EQ(fixture.settings.textList("selectedPhones"), std::vector<std::string> {});
    EXPECT_FALSE(first->selected());
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(PhoneCardTest, ATVInThePhoneListIsAPhoneWithATVSymbol)
{
    discoverPhone("Lounge", "10.0.0.5", "tv");
    // The helper builds a PhoneCard whatever the platform, so "tv" may change the tile's symbol
    // but must leave the select switch in place.
    auto lounge = card("Lounge");
    EXPECT_EQ(child<DeviceTile>(*lounge, "deviceTile")->symbol(), "tv");
    EXPECT_NE(lounge->findChild<QCheckBox*>(), nullptr);
}

TEST_F(PhoneCardTest, CompactOnlyTightensPaddingAndSpacing)
{
    discoverPhone("Ann", "10.0.0.2");
    // Compact takes the padding from 16 to 12 and the spacing from 12 to 8; the label's font is
    // compared with the same value in both rounds.
    for (const bool compact : { false, true }) {
        auto ann = card("Ann", compact);
        EXPECT_EQ(ann->layout()->contentsMargins(), compact ? QMargins(12, 12, 12, 12) : QMargins(16, 16, 16, 16));
        EXPECT_EQ(ann->content()->layout()->spacing(), compact ? 8 : 12);
        EXPECT_EQ(child<QLabel>(*ann, "deviceLabel")->font(), Theme::font(FontRole::body, QFont::DemiBold));
    }
}
