/*
 * Checks an ActiveRow both ways against the receiver model: what the model holds must show in the
 * row, and what is done in the row must reach the model. Phones are admitted and sounded through
 * the fixture; the subscriptions made in makeRow() then hand the row a fresh snapshot, and the
 * tests read its child widgets by object name. For states that are easier to write than to bring
 * about, a test changes a copy of the snapshot and gives it to setPhone() itself.
 */
#include "receive_test.h"
#include "ui/active_row.h"
#include "ui/button_face.h"
#include "ui/dot.h"
#include "ui/linear_progress.h"
#include "ui/output_picker.h"
#include "ui/symbol_disc.h"
#include "ui/themed_slider.h"

#include <QLabel>
#include <QTest>

#include <functional>

using namespace quillon;

namespace {

// Owns the rows and the subscriptions that feed them, so a test can hold plain row pointers until
// it ends.
class ActiveRowTest : public test::ReceiveTest {
protected:
    void SetUp() override
    {
        ReceiveTest::SetUp();
        // Reads the fake output devices into the model before a row is made; the route tests count
        // on "usb" and "hdmi" being listed.
        rx().refreshOutputs();
    }

    // A row of the phone as the model lists it; handed each new snapshot, levels too, as the page
    // does.
    ActiveRow* makeRow(const std::string& ip)
    {
        // The vector holds pointers, so a row stays where it is when a second makeRow() makes the
        // vector grow. The callbacks below and the tests rely on that address.
        auto* row = m_rows.emplace_back(std::make_unique<ActiveRow>(rx(), phone(ip))).get();
        row->resize(680, row->sizeHint().height());
        row->show();
        const auto update = [this, ip, row] {
            const auto& active = rx().active();
            // A change may also mean that this phone has left. phone() would then fail the test,
            // so the row just keeps its last snapshot.
            if (std::any_of(active.begin(), active.end(), [&](const ActivePhone& p) { return p.ip == ip; }))
                row->setPhone(phone(ip));
        };
        // Levels are announced apart from the other changes, so the row needs both subscriptions
        // to follow the model. The tokens are stored because the subscriptions have to last as
        // long as the test.
        m_watches.push_back(rx().subscribe(update));
        m_watches.push_back(rx().levelChanges().subscribe(update));
        return row;
    }

    // Gives a copy, which a test may alter without touching the model. An address that is not
    // listed fails the test but still returns an empty phone, so the caller runs on.
    ActivePhone phone(const std::string& ip)
    {
        for (const auto& p : rx().active())
            if (p.ip == ip)
                return p;
        ADD_FAILURE() << ip << " is not playing";
        return {};
    }

    static QString text(const QWidget& row, const char* name) { return child<QLabel>(row, name)->text(); }
    static QPushButton* button(const QWidget& row, const char* name) { return child<QPushButton>(row, name); }

private:
    // Members are destroyed in reverse order of declaration. These two must keep their order,
    // since the callbacks hold raw pointers to the rows.
    std::vector<std::unique_ptr<ActiveRow>> m_rows;
    std::vector<Observable::Token> m_watches; // go before the rows
};

} // namespace

TEST(ActiveRowTexts, StateAndVolumeTexts)
{
    // The limit itself does not count as talking: 0.15 is still "Connected", 0.1501 is "Talking".
    // Muted wins over the level, loud or silent.
    const struct {
        bool muted;
        float level;
        const char* state;
    } states[] = {
        { false, 0, "Connected" },
        { false, 0.15f, "Connected" },
        { false, 0.1501f, "Talking" },
        { true, 0.9f, "Muted" },
        { true, 0, "Muted" },
    };
    for (const auto& s : states) {
        ActivePhone phone;
        phone.muted = s.muted;
        phone.level = s.level;
        EXPECT_EQ(ActiveRow::stateText(phone), QString::fromUtf8(s.state)) << s.level << " " << s.muted;
    }

    // The percentage is cut, not rounded: 0.999 gives 99%, not 100%. 0.29f is stored slightly
    // below 0.29, so multiplying it in double and cutting would give 28; the 29% here guards
    // against that.
    const struct {
        float gain;
        const char* text;
    } gains[] = { { 1, "100%" }, { 2, "200%" }, { 0, "0%" }, { 0.999f, "99%" }, { 0.29f, "29%" }, { 1.234f, "123%" } };
    for (const auto& g : gains)
        EXPECT_EQ(ActiveRow::gainText(g.gain), QString::fromUtf8(g.text)) << g.gain;
}

TEST_F(ActiveRowTest, ShowsThePhoneAsTheModelHasIt)
{
    admit("10.0.0.2", "Ann");
    auto* row = makeRow("10.0.0.2");
    EXPECT_EQ(text(*row, "phoneName"), QStringLiteral("Ann"));
    EXPECT_EQ(text(*row, "stateText"), QStringLiteral("Connected"));
    EXPECT_FALSE(child<QWidget>(*row, "recordingMark")->isVisible());
    EXPECT_EQ(child<SymbolDisc>(*row, "phoneIcon")->symbol(), "iphone.gen3");
    EXPECT_EQ(child<SymbolDisc>(*row, "phoneIcon")->symbolColor(), Theme::green());
    EXPECT_EQ(child<Dot>(*row, "healthDot")->color(), Theme::green());
    EXPECT_EQ(text(*row, "gainText"), QStringLiteral("100%"));
    EXPECT_EQ(symbolOf(*button(*row, "muteButton")), "speaker.wave.2.fill");
    EXPECT_EQ(button(*row, "muteButton")->toolTip(), QStringLiteral("Mute"));
    EXPECT_EQ(symbolOf(*button(*row, "recordButton")), "record.circle");
    EXPECT_EQ(button(*row, "recordButton")->toolTip(), QStringLiteral("Record this phone"));
    EXPECT_EQ(lookOf<ThemedFace>(*button(*row, "recordButton")).inkColor(), Theme::red());
    EXPECT_EQ(symbolOf(*button(*row, "stopButton")), "xmark");
    EXPECT_EQ(button(*row, "stopButton")->toolTip(), QStringLiteral("Stop playing this phone"));

    // A talking phone; then muted, it reads "Muted" over its level, with a grey bar.
    sound("10.0.0.2");
    EXPECT_EQ(text(*row, "stateText"), QStringLiteral("Talking"));
    EXPECT_GT(child<LinearProgress>(*row, "levelBar")->value(), 0.15);
    EXPECT_EQ(child<LinearProgress>(*row, "levelBar")->tint(), Theme::green());
    // Nothing is refreshed by hand after the click: it changes the model, and the subscription
    // brings the new state back to the row before the next check.
    button(*row, "muteButton")->click();
    EXPECT_TRUE(phone("10.0.0.2").muted);
    EXPECT_EQ(text(*row, "stateText"), QStringLiteral("Muted"));
    EXPECT_EQ(child<LinearProgress>(*row, "levelBar")->tint(), Theme::secondaryText());
    EXPECT_EQ(symbolOf(*button(*row, "muteButton")), "speaker.slash.fill");
    EXPECT_EQ(button(*row, "muteButton")->toolTip(), QStringLiteral("Unmute"));
    button(*row, "muteButton")->click();
    EXPECT_FALSE(phone("10.0.0.2").muted);

    // An unhealthy link shows an amber dot and nothing else changes.
    ActivePhone unhealthy = phone("10.0.0.2");
    // Changed on a copy, so the model still holds a healthy phone and its next change would turn
    // the dot green again.
    unhealthy.healthy = false;
    row->setPhone(unhealthy);
    EXPECT_EQ(child<Dot>(*row, "healthDot")->color(), Theme::amber());
    EXPECT_EQ(text(*row, "phoneName"), QStringLiteral("Ann"));
}

// Works in two halves. Texts overwritten by hand first prove that a snapshot with only a new level
// leaves the rest of the row alone; the table then proves that other changes are not skipped along
// with it.
TEST_F(ActiveRowTest, ALevelAloneMovesOnlyTheMeterYetEveryOtherChangeShows)
{
    const std::string ip = "10.0.0.2";
    admit(ip, "Ann");
    auto* row = makeRow(ip);
    auto* meter = child<LinearProgress>(*row, "levelBar");
    sound(ip);
    ASSERT_EQ(text(*row, "stateText"), QStringLiteral("Talking"));
    const double loud = meter->value();

    // Marks where only a whole refresh would write: a new level leaves them.
    const QString mark = QStringLiteral("mark");
    child<QLabel>(*row, "phoneName")->setText(mark);
    child<QLabel>(*row, "gainText")->setText(mark);
    button(*row, "trustButton")->setText(mark);
    button(*row, "muteButton")->setToolTip(mark);
    sound(ip, 0.0f);
    EXPECT_LT(meter->value(), loud);
    // The limit of 20 ticks ends the loop even if the meter never falls, and leaves it to the
    // checks below to report that.
    for (int i = 0; i < 20 && meter->value() > ActivePhone::kTalkingLevel; ++i)
        sound(ip, 0.0f); // the level falls over a few ticks
    EXPECT_EQ(text(*row, "stateText"), QStringLiteral("Connected")) << "the state follows the level";
    for (const char* name : { "phoneName", "gainText" })
        EXPECT_EQ(text(*row, name), mark) << name;
    EXPECT_EQ(button(*row, "trustButton")->text(), mark);
    EXPECT_EQ(button(*row, "muteButton")->toolTip(), mark);

    // Each other change is shown, whether or not the level moves with it.
    const auto uids = [&] { return child<OutputPicker>(*row, "routePicker")->uids(); };
    // The steps run in this order on one row and are not undone, so a later one starts from what
    // the earlier ones left.
    const struct {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shown;
    } cases[] = {
        { "muted", [&] { rx().setMuted(ip, true); },
          [&] { return button(*row, "muteButton")->toolTip() == QStringLiteral("Unmute"); } },
        { "recording", [&] { rx().toggleRecording(ip); },
          [&] { return !child<QWidget>(*row, "recordingMark")->isHidden(); } },
        { "a new output device",
          [&] {
              test::FakeAudioDevices::Device device;
              device.id = 3;
              device.uid = "bt";
              device.name = "Headphones";
              // The device is added behind the model's back; only refreshOutputs() makes the model
              // read the list again.
              fixture.audioDevices.devices->push_back(device);
              rx().refreshOutputs();
          },
          [&] { return uids() == std::vector<std::string> { "", "usb", "hdmi", "bt" }; } },
        { "trusted", [&] { rx().setTrustedList({ "Ann" }); },
          [&] { return button(*row, "trustButton")->text() == QStringLiteral("Always allowed"); } },
        { "renamed, with a new level",
          [&] {
              // Stands last because the model still calls the phone Ann: a model change after it
              // would bring the old name back. Name and level change together, so the new level
              // must not hide the new name.
              ActivePhone renamed = phone(ip);
              renamed.name = "Bea";
              renamed.level = 0.5f;
              row->setPhone(renamed);
          },
          [&] { return text(*row, "phoneName") == QStringLiteral("Bea"); } },
    };
    for (const auto& step : cases) {
        // The change must not be visible yet, or the check after it would pass without proving
        // anything.
        ASSERT_FALSE(step.shown()) << step.what;
        step.change();
        refreshViews();
        EXPECT_TRUE(step.shown()) << step.what;
    }
}

TEST_F(ActiveRowTest, RecordButtonRecordsThisPhone)
{
    admit("10.0.0.2", "Ann");
    auto* row = makeRow("10.0.0.2");
    button(*row, "recordButton")->click();
    EXPECT_TRUE(phone("10.0.0.2").recording);
    EXPECT_EQ(child<SymbolDisc>(*row, "phoneIcon")->symbol(), "record.circle.fill");
    EXPECT_EQ(child<SymbolDisc>(*row, "phoneIcon")->symbolColor(), Theme::red());
    EXPECT_TRUE(child<QWidget>(*row, "recordingMark")->isVisible());
    EXPECT_EQ(text(*row, "recordingMark"), QStringLiteral("· Recording"));
    EXPECT_EQ(symbolOf(*button(*row, "recordButton")), "stop.circle.fill");
    EXPECT_EQ(button(*row, "recordButton")->toolTip(), QStringLiteral("Stop recording"));

    sound("10.0.0.2"); // a recording without audio leaves no file
    button(*row, "recordButton")->click();
    EXPECT_FALSE(phone("10.0.0.2").recording);
    EXPECT_EQ(rx().recordings().size(), 1u) << "the closed file is listed";

    // A file that cannot be made: nothing changes in the row, the model says why.
    fixture.recordingsFail = true;
    button(*row, "recordButton")->click();
    EXPECT_FALSE(phone("10.0.0.2").recording);
    EXPECT_EQ(model->notice(), "Could not create the recording file.");
    EXPECT_FALSE(child<QWidget>(*row, "recordingMark")->isVisible());
}

TEST_F(ActiveRowTest, VolumeSliderSetsTheGainAtEveryValue)
{
    admit("10.0.0.2", "Ann");
    auto* row = makeRow("10.0.0.2");
    auto* slider = child<ThemedSlider>(*row, "gainSlider");
    EXPECT_EQ(slider->minimumNumber(), 0);
    EXPECT_EQ(slider->maximumNumber(), 2);
    EXPECT_EQ(slider->step(), 0);
    std::vector<float> gains;
    // Notes the gain at each notice from the model. The token is kept in a variable so that the
    // subscription lasts through the drag.
    const auto watch = rx().subscribe([&] { gains.push_back(phone("10.0.0.2").gain); });
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->positionOf(1), y));
    QTest::mouseMove(slider, QPoint(slider->positionOf(1.5), y));
    QTest::mouseMove(slider, QPoint(slider->positionOf(2), y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->positionOf(2), y));
    // Only the last two notices are compared, as the press at 1 may or may not give one of its
    // own. They must be 1.5 and 2, so a release that gave a further notice would fail here.
    ASSERT_GE(gains.size(), 2u);
    // A slider position is a whole pixel, so 1.5 comes back only nearly; the end of the range
    // comes back exactly.
    EXPECT_NEAR(gains[gains.size() - 2], 1.5f, 0.01f);
    EXPECT_EQ(gains.back(), 2.0f);
    EXPECT_EQ(text(*row, "gainText"), QStringLiteral("200%"));
}

TEST_F(ActiveRowTest, OutputMenuRoutesThisPhoneOnly)
{
    admit("10.0.0.2", "Ann");
    admit("10.0.0.3", "Ben");
    auto* row = makeRow("10.0.0.2");
    auto* menu = child<OutputPicker>(*row, "routePicker");
    EXPECT_EQ(menu->uids(), (std::vector<std::string> { "", "usb", "hdmi" }));
    EXPECT_EQ(menu->itemText(0), QStringLiteral("Desktop's current output"));
    EXPECT_EQ(menu->currentIndex(), 0);

    // Sends the signal without moving the menu's index, so the index of 1 checked below has to
    // come from the row following the model's new route.
    menu->activated(1);
    EXPECT_EQ(phone("10.0.0.2").route, "usb");
    EXPECT_EQ(phone("10.0.0.3").route, "");
    EXPECT_EQ(menu->currentIndex(), 1);
    menu->activated(0);
    EXPECT_EQ(phone("10.0.0.2").route, "");

    // A device that has gone shows no choice.
    ActivePhone gone = phone("10.0.0.2");
    // This route is not among the listed uids, and -1 is Qt's index for no selection.
    gone.route = "bluetooth";
    row->setPhone(gone);
    EXPECT_EQ(menu->currentIndex(), -1);
}

// Trust is kept by name, not by address: two phones called Ann share one entry, so a click in
// either row changes both.
TEST_F(ActiveRowTest, AlwaysAllowFollowsTheNameAcrossPhones)
{
    admit("10.0.0.2", "Ann");
    admit("10.0.0.3", "Ann");
    auto* first = makeRow("10.0.0.2");
    auto* second = makeRow("10.0.0.3");
    auto* trust = button(*first, "trustButton");
    EXPECT_EQ(trust->text(), QStringLiteral("Always allow"));
    EXPECT_EQ(symbolOf(*trust), "checkmark.circle");
    EXPECT_EQ(lookOf<ThemedFace>(*trust).inkColor(), Theme::secondaryText());

    trust->click();
    EXPECT_EQ(rx().trusted(), std::vector<std::string> { "Ann" });
    for (auto* row : { first, second }) {
        EXPECT_EQ(button(*row, "trustButton")->text(), QStringLiteral("Always allowed"));
        EXPECT_EQ(symbolOf(*button(*row, "trustButton")), "checkmark.circle.fill");
        EXPECT_EQ(lookOf<ThemedFace>(*button(*row, "trustButton")).inkColor(), Theme::green());
    }
    // Taken back from the other row, which shows that the entry does not belong to the phone that
    // made it.
    button(*second, "trustButton")->click();
    EXPECT_TRUE(rx().trusted().empty());
    EXPECT_EQ(trust->text(), QStringLiteral("Always allow"));
}
