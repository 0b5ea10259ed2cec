/*
 * Drives the Receive page from both sides and checks that the page and the model agree. Phones and
 * sounds come in through the fixture's helpers, user actions through clicks and drags on widgets
 * found by their object names. Widgets catch up with the model when the views are refreshed, so
 * the tests call refreshViews between a direct change and reading a label, and leave it out where
 * they check that the model itself reacted at once. Fakes for the settings, the audio devices, the
 * microphones and the service discovery let each test set up failures and read back what was
 * saved.
 */
#include "receive_test.h"
#include "ui/active_row.h"
#include "ui/button_face.h"
#include "ui/dot.h"
#include "ui/incoming_cards.h"
#include "ui/level_bars.h"
#include "ui/opaque_layer.h"
#include "ui/output_picker.h"
#include "ui/phone_guide_card.h"
#include "ui/receive_header.h"
#include "ui/receive_panel.h"
#include "ui/switch_row.h"
#include "ui/toggle_switch.h"
#include "ui/symbol_disc.h"
#include "ui/themed_slider.h"

#include <QLabel>
#include <QTest>

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace quillon;

namespace {

// Adds to the receive fixture a shown page and short ways to reach its parts. The page works on
// the fixture's model, so it has to be made after the model it should show and to go before it.
class ReceivePanelTest : public test::ReceiveTest {
protected:
    std::unique_ptr<ReceivePanel> makePanel()
    {
        auto panel = std::make_unique<ReceivePanel>(*model, rx());
        panel->resize(712, 1600);
        // isVisible is true only when the widget and all its parents are shown, so the visibility
        // checks need a page that is really on screen.
        panel->show();
        refreshViews();
        return panel;
    }

    // Found by type alone and dereferenced at once, so the page must hold a header.
    static ReceiveHeader& header(const ReceivePanel& panel) { return *panel.findChild<ReceiveHeader*>(); }
    static QString text(const QWidget& parent, const char* name) { return child<QLabel>(parent, name)->text(); }
    static QPushButton* pill(const ReceivePanel& panel, const char* name)
    {
        // Searches below the header, so a button with the same name elsewhere on the page is not
        // picked up.
        return child<QPushButton>(header(panel), name);
    }

    // Keeps the order in which the page lists its rows, so one comparison checks both who is there
    // and in which order.
    std::vector<std::string> rowIps(const ReceivePanel& panel)
    {
        std::vector<std::string> ips;
        for (ActiveRow* row : panel.rows())
            ips.push_back(row->phone().ip);
        return ips;
    }

    using Ips = std::vector<std::string>;
};

} // namespace

TEST_F(ReceivePanelTest, NothingPlayingShowsTheReadyHeaderAndThePhoneGuide)
{
    auto panel = makePanel();
    const ReceiveHeader& top = header(*panel);
    EXPECT_FALSE(top.receiving());
    // Exactly 0, the resting end of the header's blend; while phones play it runs to 1.
    EXPECT_EQ(top.mix(), 0);
    EXPECT_EQ(text(top, "headerTitle"), QStringLiteral("This desktop is ready"));
    EXPECT_EQ(text(top, "headerDetail"), QStringLiteral("Phones on your Wi-Fi can now use this desktop as a speaker."));
    EXPECT_EQ(child<SymbolDisc>(top, "headerIcon")->symbol(), "laptopcomputer");
    EXPECT_FALSE(child<SymbolDisc>(top, "headerIcon")->animating());
    auto* meter = child<LevelBars>(top, "headerMeter");
    EXPECT_FALSE(meter->active());
    EXPECT_EQ(meter->opacity(), 0.5);
    // The meter fades itself through its own opacity. A graphics effect would have Qt draw it
    // through an extra pixmap at every frame.
    EXPECT_EQ(meter->graphicsEffect(), nullptr);
    EXPECT_FALSE(child<QWidget>(top, "stopAllButton")->isVisible());
    // Mute stays bright without phones, while Record and Talk back are dimmed.
    EXPECT_FALSE(lookOf<CapsuleFace>(*pill(*panel, "mutePill")).dimmed);
    EXPECT_TRUE(lookOf<CapsuleFace>(*pill(*panel, "recordPill")).dimmed);
    EXPECT_TRUE(lookOf<CapsuleFace>(*pill(*panel, "talkPill")).dimmed);

    EXPECT_FALSE(panel->findChild<IncomingCards*>()->isVisible());
    EXPECT_FALSE(child<QWidget>(*panel, "activeRows")->isVisible());
    auto* guide = child<PhoneGuideCard>(*panel, "phoneGuide");
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(text(*guide, "guideText"),
              QStringLiteral("Open Quillon, go to the Stagedeck, and pick “Studio” as the place to play. It will ask "
                             "here to Allow. Use “Always allow” for your own phones."));

    // Visible once the desktop's service is published, under the name phones see.
    EXPECT_EQ(text(*guide, "visibilityText"), QStringLiteral("Making this desktop visible…"));
    EXPECT_EQ(child<Dot>(*guide, "visibilityDot")->color(), Theme::amber());
    // Asking to advertise is not enough: the dot turns green only after the publication has been
    // confirmed and the views refreshed.
    rx().startAdvertising(8765);
    ASSERT_TRUE(fixture.dnsSd.confirmPublication(rx().ownServiceName(), rx().ownServiceName()));
    refreshViews();
    EXPECT_EQ(text(*guide, "visibilityText"), QStringLiteral("Visible to phones as “Studio”"));
    EXPECT_EQ(child<Dot>(*guide, "visibilityDot")->color(), Theme::green());

    // Without the daemon the card says why, not "Making … visible" for ever; once it is back the
    // advertisement goes out again by itself.
    fixture.dnsSd.setReachable(false);
    refreshViews();
    EXPECT_EQ(text(*guide, "visibilityText"),
              QStringLiteral("Not visible to phones: the Avahi daemon is not running. Start it with: sudo systemctl "
                             "start avahi-daemon"));
    EXPECT_EQ(child<Dot>(*guide, "visibilityDot")->color(), Theme::amber());
    fixture.dnsSd.setReachable(true);
    refreshViews();
    EXPECT_EQ(text(*guide, "visibilityText"), QStringLiteral("Making this desktop visible…"));
    // There was no second startAdvertising, so this confirmation answers the advertisement that
    // was renewed when the daemon came back.
    ASSERT_TRUE(fixture.dnsSd.confirmPublication(rx().ownServiceName(), rx().ownServiceName()));
    refreshViews();
    EXPECT_EQ(text(*guide, "visibilityText"), QStringLiteral("Visible to phones as “Studio”"));
}

TEST_F(ReceivePanelTest, AnAdmittedPhoneBecomesARowAndGoesWhenStopped)
{
    auto panel = makePanel();
    // Asking only brings up a card; the row appears once the phone is allowed.
    ask("10.0.0.2", "Ann");
    EXPECT_TRUE(panel->findChild<IncomingCards*>()->isVisible());
    child<QPushButton>(*panel, "allowButton")->click();
    refreshViews();

    EXPECT_EQ(rowIps(*panel), (Ips { "10.0.0.2" }));
    EXPECT_TRUE(panel->row("10.0.0.2")->isVisible());
    EXPECT_FALSE(child<QWidget>(*panel, "phoneGuide")->isVisible());
    const ReceiveHeader& top = header(*panel);
    EXPECT_TRUE(top.receiving());
    EXPECT_EQ(text(top, "headerTitle"), QStringLiteral("Playing on this desktop"));
    // Connected but silent, so the header gives a count and not a name.
    EXPECT_EQ(text(top, "headerDetail"), QStringLiteral("1 phone connected"));
    EXPECT_EQ(child<SymbolDisc>(top, "headerIcon")->symbol(), "speaker.wave.3.fill");
    EXPECT_TRUE(child<SymbolDisc>(top, "headerIcon")->animating());
    EXPECT_TRUE(child<LevelBars>(top, "headerMeter")->active());
    EXPECT_TRUE(child<QWidget>(top, "stopAllButton")->isVisible());
    EXPECT_FALSE(lookOf<CapsuleFace>(*pill(*panel, "recordPill")).dimmed);
    // The header turns green as a spring, and settles.
    EXPECT_LT(top.mix(), 1);
    // Waiting runs the event loop, which the animation needs to advance. Comparing with exactly 1
    // demands that the spring lands on its end value and does not stay just short of it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return top.mix() == 1; }, 3000));

    // The row's stop takes the phone off at once and brings the guide back.
    child<QPushButton>(*panel->row("10.0.0.2"), "stopButton")->click();
    // Checked before the refresh: the click has already changed the model, and only the page still
    // has to follow.
    EXPECT_TRUE(rx().active().empty());
    refreshViews();
    EXPECT_TRUE(panel->rows().empty());
    EXPECT_TRUE(child<QWidget>(*panel, "phoneGuide")->isVisible());
    EXPECT_FALSE(top.receiving());
    EXPECT_EQ(text(top, "headerTitle"), QStringLiteral("This desktop is ready"));
}

TEST_F(ReceivePanelTest, RowsKeepTheirWidgetAndOrderAsPhonesComeAndGo)
{
    auto panel = makePanel();
    admit("10.0.0.2", "Ann");
    admit("10.0.0.3", "Ben");
    admit("10.0.0.4", "Cy");
    EXPECT_EQ(rowIps(*panel), (Ips { "10.0.0.2", "10.0.0.3", "10.0.0.4" }));
    // Kept from before the change, to be compared as pointers afterwards.
    ActiveRow* ann = panel->row("10.0.0.2");
    ActiveRow* cy = panel->row("10.0.0.4");

    rx().setGain("10.0.0.4", 0.5f);
    // The middle phone goes while another one's gain changes, and both reach the page in a single
    // refresh.
    rx().stopPhone("10.0.0.3", true);
    refreshViews();
    EXPECT_EQ(rowIps(*panel), (Ips { "10.0.0.2", "10.0.0.4" }));
    // The same widget, not an equal one: a row built anew would lose a press or drag in progress
    // on it.
    EXPECT_EQ(panel->row("10.0.0.2"), ann);
    EXPECT_EQ(panel->row("10.0.0.4"), cy);
    // The kept row took over the new values: a gain of 0.5 is shown as 50%.
    EXPECT_EQ(cy->phone().gain, 0.5f);
    EXPECT_EQ(text(*cy, "gainText"), QStringLiteral("50%"));

    // "Stop all" in the header stops every phone.
    child<QPushButton>(header(*panel), "stopAllButton")->click();
    EXPECT_TRUE(rx().active().empty());
    refreshViews();
    EXPECT_TRUE(panel->rows().empty());
}

TEST(ReceiveHeaderTexts, DetailSaysWhoTalksOrHowManyPlay)
{
    // Names win over the count: one talker among two phones gives "A is talking". Without talkers
    // the count decides, with the singular for 1, and when not receiving neither matters.
    const struct {
        bool receiving;
        std::vector<std::string> talkers;
        size_t phones;
        const char* detail;
    } cases[] = {
        { false, {}, 0, "Phones on your Wi-Fi can now use this desktop as a speaker." },
        { true, {}, 1, "1 phone connected" },
        { true, {}, 3, "3 phones connected" },
        { true, { "A" }, 2, "A is talking" },
        { true, { "A", "B" }, 2, "A, B is talking" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReceiveHeader::detailText(c.receiving, c.talkers, c.phones), QString::fromUtf8(c.detail)) << c.detail;
}

TEST_F(ReceivePanelTest, HeaderTellsWhoTalksAndFollowsTheLevel)
{
    auto panel = makePanel();
    admit("10.0.0.2", "Ann");
    admit("10.0.0.3", "Ben");
    sound("10.0.0.2");
    sound("10.0.0.3");
    const ReceiveHeader& top = header(*panel);
    EXPECT_EQ(rx().talkers(), (std::vector<std::string> { "Ann", "Ben" }));
    EXPECT_EQ(text(top, "headerDetail"), QStringLiteral("Ann, Ben is talking"));
    // Tested before the equality below, which two levels of zero would also pass.
    EXPECT_GT(child<LevelBars>(top, "headerMeter")->level(), 0.15f);
    EXPECT_EQ(child<LevelBars>(top, "headerMeter")->level(), rx().level());
}

TEST_F(ReceivePanelTest, MuteAndRecordPillsActOnEveryPhone)
{
    auto panel = makePanel();
    // With nothing playing the dimmed Record pill still answers, through the model's notice.
    pill(*panel, "recordPill")->click();
    EXPECT_EQ(model->notice(), "Nothing to record yet. Record starts when a phone plays here.");

    admit("10.0.0.2", "Ann");
    admit("10.0.0.3", "Ben");
    auto* mute = pill(*panel, "mutePill");
    EXPECT_EQ(mute->text(), QStringLiteral("Mute"));
    EXPECT_EQ(symbolOf(*mute), "speaker.wave.2.fill");
    // Copied before the click, because the face's fill changes with the state. It serves as the
    // resting fill for the Record pill too.
    const QColor off = lookOf<CapsuleFace>(*mute).fill();
    mute->click();
    refreshViews();
    EXPECT_TRUE(rx().receiveMuted());
    EXPECT_EQ(mute->text(), QStringLiteral("Unmute"));
    EXPECT_EQ(symbolOf(*mute), "speaker.slash.fill");
    // The active pill is told by a more opaque fill, so the alpha is compared and not the whole
    // colour.
    EXPECT_GT(lookOf<CapsuleFace>(*mute).fill().alphaF(), off.alphaF());
    EXPECT_EQ(panel->rows().size(), 2u) << "muting keeps the phones";

    // One phone recorded: the pill offers to stop, and stops that one.
    auto* record = pill(*panel, "recordPill");
    // Started through the model and for Ben alone: one recorded phone is enough to turn the pill
    // into a stop button.
    rx().toggleRecording("10.0.0.3");
    refreshViews();
    EXPECT_EQ(record->text(), QStringLiteral("Stop recording"));
    EXPECT_GT(lookOf<CapsuleFace>(*record).fill().alphaF(), off.alphaF());
    // With a recording running the click stops it and does not start one for Ann, which the loop
    // over all phones confirms.
    record->click();
    refreshViews();
    EXPECT_EQ(record->text(), QStringLiteral("Record"));
    // Both alphas went through floating point, hence the small tolerance.
    EXPECT_NEAR(lookOf<CapsuleFace>(*record).fill().alphaF(), off.alphaF(), 1e-6);
    for (const auto& phone : rx().active())
        EXPECT_FALSE(phone.recording) << phone.ip;
}

TEST_F(ReceivePanelTest, TalkBackPillTalksWhileHeldAndStopsWhenTheHoldEnds)
{
    auto panel = makePanel();
    auto* talk = pill(*panel, "talkPill");
    EXPECT_EQ(talk->toolTip(), QStringLiteral("Your voice goes to the phones playing here (Ctrl+Alt+Super+T)"));

    // Push-to-talk off: dimmed, and a press is refused with a notice at every movement.
    model->setMicEnabled(false);
    // With a phone admitted, the dimming can only come from the microphone setting; without phones
    // the pill is dimmed anyway.
    admit("10.0.0.2", "Ann");
    EXPECT_TRUE(lookOf<CapsuleFace>(*talk).dimmed);
    QTest::mousePress(talk, Qt::LeftButton);
    EXPECT_TRUE(model->notice().has_value());
    EXPECT_FALSE(model->talking());
    // The release is sent although the press was refused, so the next press starts from a button
    // that is up.
    QTest::mouseRelease(talk, Qt::LeftButton);
    refreshViews();
    EXPECT_EQ(talk->text(), QStringLiteral("Hold to talk back"));
    // A refused press must not even open the microphone for a moment.
    EXPECT_EQ(fixture.pushToTalkMic.starts, 0);

    // On: the press talks at once, movements do not open the microphone again, the release
    // ends it.
    model->setMicEnabled(true);
    // Brings the new setting to the pill's look before it is checked.
    refreshViews();
    EXPECT_FALSE(lookOf<CapsuleFace>(*talk).dimmed);
    QTest::mousePress(talk, Qt::LeftButton);
    QTest::mouseMove(talk, QPoint(5, 5));
    QTest::mouseMove(talk, QPoint(8, 6));
    refreshViews();
    EXPECT_TRUE(model->talking());
    // Exactly one start after a press and two movements: the hold goes on and does not begin again
    // at each event.
    EXPECT_EQ(fixture.pushToTalkMic.starts, 1);
    EXPECT_EQ(talk->text(), QStringLiteral("Talking…"));
    EXPECT_EQ(symbolOf(*talk), "mic.fill");
    QTest::mouseRelease(talk, Qt::LeftButton);
    refreshViews();
    EXPECT_FALSE(model->talking());
    EXPECT_EQ(talk->text(), QStringLiteral("Hold to talk back"));
    EXPECT_EQ(symbolOf(*talk), "mic");
}

TEST_F(ReceivePanelTest, TalkBackEndsWhenTheHoldIsTakenAway)
{
    // However the hold ends without a release (the page hidden, the window losing the focus,
    // the page gone), the microphone closes.
    const std::function<void(std::unique_ptr<ReceivePanel>&)> interruptions[] = {
        [](std::unique_ptr<ReceivePanel>& panel) { panel->hide(); },
        [](std::unique_ptr<ReceivePanel>& panel) {
            // Sent straight to the pill, so the test does not depend on a window manager moving
            // the focus. sendEvent returns after delivery, so an event on the stack will do.
            QEvent deactivate(QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(pill(*panel, "talkPill"), &deactivate);
        },
        [](std::unique_ptr<ReceivePanel>& panel) { panel.reset(); },
    };
    // The phone belongs to the model and stays admitted through all three rounds, though each has
    // its own page.
    admit("10.0.0.2", "Ann");
    for (size_t i = 0; i < std::size(interruptions); ++i) {
        SCOPED_TRACE(i);
        // A new page each time, because the interruptions leave the last one hidden, in mid-press
        // or deleted.
        auto panel = makePanel();
        QTest::mousePress(pill(*panel, "talkPill"), Qt::LeftButton);
        ASSERT_TRUE(model->talking());
        // Passed as a reference to the unique_ptr so that the last case can reset it. The page may
        // be gone after this, so the checks read only the model and the fixture.
        interruptions[i](panel);
        // No refresh in between: the microphone has to close during the interruption itself, not
        // at the page's next update.
        EXPECT_FALSE(model->talking());
        EXPECT_EQ(fixture.pushToTalkMic.handler, nullptr) << "the microphone is closed";
    }
}

TEST_F(ReceivePanelTest, OutputPickerMovesEveryPhoneAndIsSaved)
{
    auto panel = makePanel();
    auto* picker = child<OutputPicker>(*panel, "outputPicker");
    // The identifiers run parallel to the items: the empty one at index 0 is the desktop's current
    // output, and index 2 is "hdmi".
    EXPECT_EQ(picker->uids(), (std::vector<std::string> { "", "usb", "hdmi" })) << "listed when the page appeared";
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Desktop's current output"));
    EXPECT_EQ(picker->itemText(1), QStringLiteral("USB Speakers"));
    EXPECT_EQ(picker->currentIndex(), 0);

    admit("10.0.0.2", "Ann");
    admit("10.0.0.3", "Ben");
    // Ben gets a route of his own first, so the test shows that the page's choice replaces it.
    rx().setRoute("10.0.0.3", "usb");
    // Emitting the signal does not itself move the picker's index, so the 2 expected below has to
    // come back from the model.
    picker->activated(2); // the user picks "HDMI Screen"
    refreshViews();
    EXPECT_EQ(rx().outputUID(), "hdmi");
    EXPECT_EQ(fixture.settings.text("rx.output"), "hdmi");
    for (const auto& phone : rx().active())
        EXPECT_EQ(phone.route, "hdmi") << phone.ip;
    EXPECT_EQ(picker->currentIndex(), 2);
    // The rows have pickers of their own, and these follow the common choice too.
    for (ActiveRow* row : panel->rows())
        EXPECT_EQ(child<OutputPicker>(*row, "routePicker")->currentIndex(), 2);
}

TEST_F(ReceivePanelTest, AnUnpluggedOutputFallsBackWhenThePageAppearsAgain)
{
    rx().setOutputUID("usb");
    // The first device is the USB one, as the list without it shows below.
    fixture.audioDevices.devices->erase(fixture.audioDevices.devices->begin());
    // Losing the device leaves the setting alone for now; the fallback happens when the page
    // appears.
    EXPECT_EQ(rx().outputUID(), "usb");
    auto panel = makePanel();
    EXPECT_EQ(rx().outputUID(), "");
    // The fallback is saved as well, so the missing output does not come back from the settings
    // later.
    EXPECT_EQ(fixture.settings.text("rx.output"), "");
    EXPECT_EQ(child<OutputPicker>(*panel, "outputPicker")->currentIndex(), 0);
    EXPECT_EQ(child<OutputPicker>(*panel, "outputPicker")->uids(), (std::vector<std::string> { "", "hdmi" }));
}

TEST_F(ReceivePanelTest, SyncDelaySavesEveryStepOfADrag)
{
    auto panel = makePanel();
    auto* slider = child<ThemedSlider>(*panel, "delaySlider");
    EXPECT_EQ(slider->minimumNumber(), 10);
    EXPECT_EQ(slider->maximumNumber(), 300);
    EXPECT_EQ(slider->step(), 5);
    EXPECT_EQ(text(*panel, "delayText"), QStringLiteral("40 ms"));
    // Reads the stored value at each notice from the model, so the list shows what had been
    // written at that moment and how often.
    std::vector<nlohmann::json> saved;
    const auto watch = rx().subscribe([&] { saved.push_back(fixture.settings.raw("rx.delay")); });

    const int y = slider->height() / 2;
    // The press lands on the current value of 40, so it changes nothing and saves nothing.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->positionOf(40), y));
    for (int ms = 41; ms <= 60; ++ms)
        QTest::mouseMove(slider, QPoint(slider->positionOf(ms), y));
    // Twenty moves of 1 ms each give four saves: moves that stay on the same step of 5 repeat a
    // value and are not written.
    EXPECT_EQ(saved, (std::vector<nlohmann::json> { 45, 50, 55, 60 })) << "each step, before the release";
    refreshViews();
    EXPECT_EQ(text(*panel, "delayText"), QStringLiteral("60 ms"));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->positionOf(60), y));
    EXPECT_EQ(saved.size(), 4u) << "the release adds nothing";
    // The value is not only saved but has reached the receiver.
    EXPECT_EQ(rx().receiver()->delayMs(), 60);
}

// Values stored out of their ranges show, and act, at the nearer end; the file keeps what was
// written until the setting is changed.
TEST_F(ReceivePanelTest, SettingsStoredOutOfRangeShowWithinTheirRanges)
{
    fixture.settings.setRaw("rx.delay", 5000);
    fixture.settings.setRaw("rx.eq", { 50, -50, 0, 12.4, -3 });
    fixture.settings.setRaw("rx.gain", -100);
    // The model is built anew after the raw values are written, so it starts with them, and before
    // the page, which would otherwise hold on to the old model.
    model = fixture.makeModel();
    auto panel = makePanel();
    // The stored 5000 ends at the model's own limit of 400, which lies beyond the 300 the slider
    // reaches.
    EXPECT_EQ(text(*panel, "delayText"), QStringLiteral("400 ms"));
    const QStringList bands { text(*panel, "bandText:Bass"), text(*panel, "bandText:Warm"), text(*panel, "bandText:Body"),
                              text(*panel, "bandText:Voice"), text(*panel, "bandText:Air") };
    // 50 and -50 stop at +12 and -12, 12.4 also shows as +12, and -3 lies within the range and
    // stays. Zero carries a plus sign.
    EXPECT_EQ(bands, (QStringList { "+12", "-12", "+0", "+12", "-3" }));
    EXPECT_EQ(text(*panel, "boostText"), QStringLiteral("-24 dB"));
    EXPECT_EQ(rx().receiver()->delayMs(), 400);
    // Limiting the value on reading must not write it back.
    EXPECT_EQ(fixture.settings.raw("rx.delay"), 5000);
    EXPECT_EQ(fixture.settings.raw("rx.gain"), -100);
}

TEST_F(ReceivePanelTest, MonitorSwitchHearsTheMicrophoneOrTurnsItselfBackOff)
{
    auto panel = makePanel();
    auto* monitor = child<SwitchRow>(*panel, "monitorRow");
    EXPECT_EQ(monitor->title(), QStringLiteral("Hear my microphone"));
    monitor->toggle()->click();
    refreshViews();
    EXPECT_TRUE(rx().monitor());
    // One click opens the microphone exactly once.
    EXPECT_EQ(fixture.monitorMic.starts, 1);
    monitor->toggle()->click();
    refreshViews();
    EXPECT_FALSE(rx().monitor());
    EXPECT_FALSE(monitor->isOn());

    // A microphone that cannot open: the switch returns to off by itself.
    fixture.monitorMic.startSucceeds = false;
    monitor->toggle()->click();
    // Before the refresh the switch still shows the click, although the microphone failed to open;
    // the refresh then sets it from the model.
    EXPECT_TRUE(monitor->isOn()) << "as the user left it";
    refreshViews();
    EXPECT_FALSE(monitor->isOn());
    EXPECT_FALSE(rx().monitor());
    EXPECT_TRUE(model->notice().has_value());
}

TEST_F(ReceivePanelTest, DimmedTalkBackStillTalksWhileTheDesktopStreams)
{
    // A running stream gives talk-back somewhere to go even though no phone plays here.
    startStreaming();
    auto panel = makePanel();
    auto* talk = pill(*panel, "talkPill");
    EXPECT_TRUE(lookOf<CapsuleFace>(*talk).dimmed) << "nothing plays here";
    QTest::mousePress(talk, Qt::LeftButton);
    refreshViews();
    // The pill is only dimmed, not disabled, so the press still reaches the model, which decides
    // whether talking is possible.
    EXPECT_TRUE(model->talking());
    EXPECT_EQ(talk->text(), QStringLiteral("Talking…"));
    QTest::mouseRelease(talk, Qt::LeftButton);
    refreshViews();
    EXPECT_FALSE(model->talking());
    EXPECT_TRUE(model->isStreaming()) << "the stream goes on";
    EXPECT_EQ(talk->text(), QStringLiteral("Hold to talk back"));
}

TEST_F(ReceivePanelTest, WithoutASoundServerTheHeaderSaysSoRatherThanPlaying)
{
    rx().start(0);
    auto panel = makePanel();
    ask("10.0.0.2", "Ann");
    child<QPushButton>(*panel, "allowButton")->click();
    fixture.audioDevices.setServerReachable(false);
    // Runs the work queued by the loss of the server, so the model knows of it before the views
    // are refreshed.
    fixture.time.runReady();
    refreshViews();

    const ReceiveHeader& top = header(*panel);
    // Admitted and heard are two things: the phone keeps its row and can be stopped, but the
    // header does not claim to play.
    EXPECT_FALSE(top.receiving()) << "nobody is heard";
    EXPECT_EQ(text(top, "headerTitle"), QStringLiteral("The sound server is not running"));
    EXPECT_EQ(text(top, "headerDetail"), ReceiveHeader::noServerText());
    EXPECT_EQ(child<SymbolDisc>(top, "headerIcon")->symbol(), "speaker.slash.fill");
    EXPECT_TRUE(child<QWidget>(top, "stopAllButton")->isVisible()) << "the admitted phone can still be stopped";
    EXPECT_EQ(rowIps(*panel), (Ips { "10.0.0.2" }));

    fixture.audioDevices.setServerReachable(true);
    fixture.time.runReady();
    refreshViews();
    // The phone did not ask again: its admission outlived the loss of the server.
    EXPECT_TRUE(top.receiving());
    EXPECT_EQ(text(top, "headerTitle"), QStringLiteral("Playing on this desktop"));
}

TEST_F(ReceivePanelTest, WhilePhonesPlayOnlyTheMovingPartsArePainted)
{
    auto panel = makePanel();
    admit("10.0.0.2", "Ann");
    admit("10.0.0.3", "Ben");
    sound("10.0.0.2");
    sound("10.0.0.3");
    // An unexposed window is not painted, and the empty list expected below would then pass for
    // the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    // The turn to the playing colours repaints the header, so counting has to wait until it has
    // settled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return header(*panel).mix() == 1; }, 3000)); // its turn to playing
    QTest::qWait(100); // the last paint of it

    // Paints the toolkit sends (the meters' and the pulsing symbol's frames are not among them:
    // they are painted over what they keep of the card), and texts set again as if new.
    struct Count : QObject {
        // Class names and not a number, so a failure tells which widget was repainted.
        std::vector<std::string> painted;
        int tips = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Paints of an OpaqueLayer are left out, while any other widget's paint is recorded.
            if (event->type() == QEvent::Paint && !qobject_cast<OpaqueLayer*>(watched))
                painted.push_back(watched->metaObject()->className());
            tips += event->type() == QEvent::ToolTipChange;
            return false;
        }
    } count;
    // A filter on the application sees the events of every widget, including those nobody thought
    // to watch.
    qApp->installEventFilter(&count);
    const int frames = child<LevelBars>(header(*panel), "headerMeter")->frames();
    for (int round = 0; round < 5; ++round) {
        // New sound in each round keeps both phones talking and the level moving, and the wait
        // gives the animations time to run.
        sound("10.0.0.2");
        sound("10.0.0.3");
        QTest::qWait(50);
    }
    // Removed before the checks, so what happens afterwards, such as closing the page, is not
    // counted.
    qApp->removeEventFilter(&count);
    EXPECT_THAT(count.painted, testing::IsEmpty()) << "nothing under the meters is repainted";
    EXPECT_EQ(count.tips, 0) << "the same tool tips are not set again";
    // Without this a meter that stood still would pass the test as well.
    EXPECT_GT(child<LevelBars>(header(*panel), "headerMeter")->frames(), frames) << "the meter moves";
}
