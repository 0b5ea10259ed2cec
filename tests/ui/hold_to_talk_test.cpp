// The hold-to-talk control of the desktop-sound card, against the real model on a fake
// microphone: what a press, a move and a release ask of the model, and every way a hold can end
// without a release.
#include "ui/hero_card.h"
#include "ui/hold_to_talk.h"
#include "ui_test.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace quillon;

namespace {

// Each test starts with a shown, active window that holds one HeroCard on a model that already
// streams. Tests drive the control through QTest, then read the model and the counters of the fake
// microphone.
class HoldToTalkTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        startStreaming();
        auto* layout = new QVBoxLayout(&window);
        hero = new HeroCard(*model, false, &window);
        layout->addWidget(hero);
        window.resize(700, 300);
        window.show();
        window.activateWindow();
        // An inactive window gives its children no keyboard focus, and CancelledHold needs the
        // control to have it. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_NE(hero->controls(), nullptr);
        // The control is found by its object name, so renaming it there leaves talk null and stops
        // the test at the next check.
        talk = hero->controls()->findChild<HoldToTalk*>(QStringLiteral("holdToTalk"));
        ASSERT_NE(talk, nullptr);
    }

    // The fake counts as open for as long as a handler is installed in it.
    bool micOpen() const { return static_cast<bool>(fixture.pushToTalkMic.handler); }
    // Attempts are counted, not successes: a start that was refused adds one too.
    int micStarts() const { return fixture.pushToTalkMic.starts; }
    int micStops() const { return fixture.pushToTalkMic.stops; }

    QWidget window;
    // These pointers turn null when their widget is destroyed. The CardDestroyed case deletes the
    // card in the middle of a test, and the checks after it rely on that.
    QPointer<HeroCard> hero;
    QPointer<HoldToTalk> talk;
};

} // namespace

TEST_F(HoldToTalkTest, PressMovesAndReleaseReachTheModelInOrder)
{
    QTest::mousePress(talk, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(model->talking());
    EXPECT_TRUE(micOpen());
    EXPECT_EQ(micStarts(), 1);
    // The model has changed by now, but the text is drawn state, so the views are refreshed before
    // it is read.
    refreshViews();
    EXPECT_EQ(talk->art().text, QStringLiteral("Talking…"));

    // Moves while talking ask nothing, also far outside the control: leaving it ends nothing.
    QTest::mouseMove(talk, QPoint(12, 11));
    QTest::mouseMove(talk, QPoint(-60, 240));
    EXPECT_TRUE(model->talking());
    EXPECT_EQ(micStarts(), 1);

    // Qt keeps sending moves and the release to the widget that was pressed, wherever the pointer
    // is, so the release arrives here with a point outside the control.
    QTest::mouseRelease(talk, Qt::LeftButton, {}, QPoint(-60, 240));
    EXPECT_FALSE(model->talking());
    EXPECT_FALSE(micOpen());
    EXPECT_EQ(micStops(), 1);
    EXPECT_TRUE(model->isStreaming()); // the stream goes on without the voice
    refreshViews();
    EXPECT_EQ(talk->art().text, QStringLiteral("Hold to talk"));
}

TEST_F(HoldToTalkTest, PressWhileTheHotKeyTalksAsksNothingAndTheReleaseEndsIt)
{
    // Talking starts through the model and not through the control, so the count is already 1
    // before the press.
    model->setTalking(true); // the hot key
    ASSERT_EQ(micStarts(), 1);
    QTest::mousePress(talk, Qt::LeftButton);
    QTest::mouseMove(talk, QPoint(3, 3));
    // Still 1: the press and the move found the model talking and did not start the microphone
    // again.
    EXPECT_EQ(micStarts(), 1);
    QTest::mouseRelease(talk, Qt::LeftButton);
    // The release ends the talking although the press did not begin it.
    EXPECT_FALSE(model->talking());
    EXPECT_FALSE(micOpen());
}

TEST_F(HoldToTalkTest, APressTheMicrophoneRefusedAsksAgainAtEveryMove)
{
    fixture.pushToTalkMic.startSucceeds = false;
    QTest::mousePress(talk, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(model->talking());
    EXPECT_EQ(micStarts(), 1);
    EXPECT_TRUE(model->notice().has_value());
    QTest::mouseMove(talk, QPoint(6, 5));
    QTest::mouseMove(talk, QPoint(7, 5));
    // One attempt for the press and one for each of the two moves.
    EXPECT_EQ(micStarts(), 3);

    // Allowed meanwhile: the next move starts talking, and the release still ends it.
    fixture.pushToTalkMic.startSucceeds = true;
    QTest::mouseMove(talk, QPoint(8, 5));
    EXPECT_TRUE(model->talking());
    QTest::mouseRelease(talk, Qt::LeftButton, {}, QPoint(8, 5));
    EXPECT_FALSE(model->talking());
    EXPECT_FALSE(micOpen());
}

TEST_F(HoldToTalkTest, OtherButtonsAreNoHold)
{
    QTest::mousePress(talk, Qt::RightButton);
    EXPECT_FALSE(model->talking());
    EXPECT_FALSE(talk->held());
    QTest::mouseRelease(talk, Qt::RightButton);
    // Counted after the release, so neither half of a right click has reached the microphone.
    EXPECT_EQ(micStarts(), 0);
}

namespace {

// One way to end a hold. The name becomes the last part of the test's name, so it must be unique
// and hold only letters and digits.
struct Cancel {
    const char* name;
    // The card comes as a QPointer so that a case may delete it and the fixture's own pointer sees
    // that.
    std::function<void(MacModel& model, QWidget& window, QPointer<HeroCard>& hero, HoldToTalk& talk)> cancel;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the bytes of the struct.
void PrintTo(const Cancel& c, std::ostream* out)
{
    *out << c.name;
}

class CancelledHold : public HoldToTalkTest, public ::testing::WithParamInterface<Cancel> {};

} // namespace

// A hold that ends without a release is a release: the microphone closes at once.
TEST_P(CancelledHold, IsARelease)
{
    QTest::mousePress(talk, Qt::LeftButton, {}, QPoint(10, 10));
    // Without a hold under way the checks after the cancel would pass for nothing, so talking and
    // focus are both required first.
    ASSERT_TRUE(model->talking());
    ASSERT_TRUE(talk->hasFocus());

    GetParam().cancel(*model, window, hero, *talk);
    // Delivers what the cancel left in the event queue before the results are read.
    QCoreApplication::processEvents();

    EXPECT_FALSE(model->talking());
    EXPECT_FALSE(micOpen());
    // Exactly one stop, even where one way brings several events, such as a hide together with a
    // loss of focus.
    EXPECT_EQ(micStops(), 1);
    EXPECT_TRUE(model->isStreaming());
    // Null once the card is gone with its control; the model has been checked by then, and the
    // rest needs the widget.
    if (!talk)
        return;
    EXPECT_FALSE(talk->held());
    // The release that may still come changes nothing more.
    QTest::mouseRelease(talk, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(micStops(), 1);
    EXPECT_EQ(micStarts(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CancelledHold,
    ::testing::Values(
        Cancel { "WindowHidden", [](auto&, QWidget& window, auto&, auto&) { window.hide(); } },
        Cancel { "WindowMinimized",
                 [](auto&, QWidget& window, auto&, auto&) {
                     window.showMinimized();
                     // The window system may report the new state later, so the event loop runs
                     // for a moment.
                     QTest::qWait(50);
                 } },
        Cancel { "PopupTookThePointer",
                 [](auto&, QWidget& window, auto&, auto&) {
                     auto* menu = new QMenu(&window);
                     menu->addAction(QStringLiteral("Anything"));
                     // popup() returns at once, while exec() would stay in its own loop until the
                     // menu closed.
                     menu->popup(window.mapToGlobal(QPoint(20, 20)));
                 } },
        Cancel { "AnotherWindowActivated",
                 [](auto&, QWidget& window, auto&, auto&) {
                     auto* other = new QWidget;
                     // The window has no parent to delete it, so closing it must.
                     other->setAttribute(Qt::WA_DeleteOnClose);
                     other->resize(100, 100);
                     other->show();
                     other->activateWindow();
                     ASSERT_TRUE(QTest::qWaitForWindowActive(other));
                     EXPECT_FALSE(window.isActiveWindow());
                     other->close();
                 } },
        Cancel { "ControlDisabled", [](auto&, auto&, auto&, HoldToTalk& talk) { talk.parentWidget()->setEnabled(false); } },
        Cancel { "PushToTalkSwitchedOff",
                 [](MacModel& model, auto&, auto&, auto&) {
                     model.setMicEnabled(false);
                     test::refreshViews();
                 } },
        Cancel { "ReleaseWentElsewhere",
                 [](auto&, auto&, auto&, HoldToTalk& talk) {
                     // The next move comes with no button down.
                     QTest::mouseMove(&talk, QPoint(12, 12));
                     // Built by hand to fix the button state: no button caused the move and none
                     // is still down, which is what a widget sees when its release went to
                     // another.
                     QMouseEvent move(QEvent::MouseMove, QPointF(13, 12), talk.mapToGlobal(QPointF(13, 12)),
                                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                     QApplication::sendEvent(&talk, &move);
                 } },
        Cancel { "CardDestroyed", [](auto&, auto&, QPointer<HeroCard>& hero, auto&) { delete hero.data(); } }),
    [](const auto& info) { return std::string(info.param.name); });
