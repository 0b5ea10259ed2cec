/*
 * Tests how the hero card follows the model: its texts, symbols, buttons, colours and meter while
 * idle, streaming, talking or muted, and its measures in the regular and compact forms. A test
 * builds a card on the fixture's model, changes the model or clicks a button, and mostly calls
 * refreshViews() before it reads the widgets. Phones come and go through discovery, while ticks
 * are kept separately in the model, so several tests check what happens when the two disagree.
 */
#include "ui/button_face.h"
#include "ui/cast_shadow.h"
#include "ui/hero_card.h"
#include "ui/hold_to_talk.h"
#include "ui/level_bars.h"
#include "ui/pulsing_symbol.h"
#include "ui/quillon_style.h"
#include "ui_test.h"

#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QVBoxLayout>

using namespace quillon;
using namespace std::chrono_literals;

namespace {

class HeroCardTest : public test::UiTest {
protected:
    static QString subtitle(const HeroCard& hero) { return child<QLabel>(hero, "heroSubtitle")->text(); }
    static QPushButton* play(const HeroCard& hero) { return child<QPushButton>(hero, "heroPlayButton"); }
    static std::string icon(const HeroCard& hero) { return child<PulsingSymbol>(hero, "heroIcon")->symbol(); }
};

} // namespace

TEST_F(HeroCardTest, SubtitleCountsTheTickedPhonesThatAreDiscovered)
{
    HeroCard hero(*model, false);
    // Refreshes before it reads, so each check sees the model as the change just before it left
    // it.
    const auto shows = [&](const char* text) {
        refreshViews();
        return subtitle(hero) == QString::fromUtf8(text);
    };
    EXPECT_TRUE(shows("Waiting for a phone on your Wi-Fi"));
    discoverPhone("Ann", "10.0.0.2");
    discoverPhone("Bob", "10.0.0.3");
    discoverPhone("Cy", "10.0.0.4");
    EXPECT_TRUE(shows("Pick the phones below, then start"));
    tick("Ann");
    EXPECT_TRUE(shows("1 phone ready"));
    tick("Bob");
    tick("Cy");
    EXPECT_TRUE(shows("3 phones ready"));

    // A ticked label whose phone went away does not count.
    model->toggleSelection(model->discovery().devices()[1]);
    // Devices 1 and 2 are Bob and Cy, so after these two toggles Ann alone is ticked when her
    // phone goes away.
    model->toggleSelection(model->discovery().devices()[2]);
    fixture.dnsSd.disappear("Ann");
    EXPECT_TRUE(shows("Pick the phones below, then start"));
    // The tick outlives the phone: the name stays selected, and it is the subtitle's count that
    // leaves it out.
    EXPECT_EQ(model->selectedNames().count("Ann"), 1u);
}

TEST_F(HeroCardTest, WhileStreamingTheSubtitleAndSymbolFollowTheStreamAndTheVoice)
{
    HeroCard hero(*model, false);
    EXPECT_EQ(icon(hero), "laptopcomputer.and.iphone");
    EXPECT_FALSE(child<PulsingSymbol>(hero, "heroIcon")->pulsing());
    EXPECT_EQ(child<QLabel>(hero, "heroTitle")->text(), QStringLiteral("Desktop sound on your phones"));

    discoverPhone("Bob", "10.0.0.3");
    discoverPhone("Cy", "10.0.0.4");
    tick("Bob");
    tick("Cy");
    // Ann is streamed to along with the ticked Bob and Cy, which gives the three phones in the
    // subtitle.
    startStreaming("10.0.0.2", "Ann");
    EXPECT_EQ(child<QLabel>(hero, "heroTitle")->text(), QStringLiteral("Playing on phones"));
    EXPECT_EQ(subtitle(hero), QStringLiteral("Your desktop's sound is playing on 3 phones"));
    EXPECT_EQ(icon(hero), "waveform");
    EXPECT_TRUE(child<PulsingSymbol>(hero, "heroIcon")->pulsing());

    // The voice takes over both the subtitle and the symbol while the stream is still on.
    model->setTalking(true);
    refreshViews();
    EXPECT_EQ(subtitle(hero), QStringLiteral("Your voice is going to the phones"));
    EXPECT_EQ(icon(hero), "mic.fill");
    model->setTalking(false);

    // Ticked phones count, whether or not they accepted; none left reads "0 phones".
    fixture.dnsSd.disappear("Bob");
    fixture.dnsSd.disappear("Cy");
    refreshViews();
    EXPECT_EQ(subtitle(hero), QStringLiteral("Your desktop's sound is playing on 1 phone"));
    fixture.dnsSd.disappear("Ann");
    refreshViews();
    EXPECT_EQ(subtitle(hero), QStringLiteral("Your desktop's sound is playing on 0 phones"));
}

TEST_F(HeroCardTest, PlayButtonWaitsForAPhoneAndStopStaysAvailable)
{
    HeroCard hero(*model, false);
    auto* button = play(hero);
    // With no phone discovered and no stream running there is nothing to start or stop, so the
    // button is off and its label dimmed.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(QuillonStyle::labelOpacity(*button), 0.55);
    EXPECT_EQ(button->text(), QStringLiteral("Play desktop sound"));
    EXPECT_EQ(symbolOf(*button), "play.fill");
    EXPECT_EQ(lookOf<LabelFace>(*button).art.ink(), QColor::fromRgbF(0.1f, 0.35f, 0.85f));
    EXPECT_EQ(lookOf<LabelFace>(*button).art.capsule(), QColor(Qt::white));

    // Phones around but none ticked: the press is the model's to refuse.
    discoverPhone("Ann", "10.0.0.2");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_DOUBLE_EQ(QuillonStyle::labelOpacity(*button), 1.0);
    button->click();
    // What the click sets off gets its turn here, so the stream's state is read only after this
    // call.
    fixture.time.runReady();
    EXPECT_FALSE(model->isStreaming());
    // The refused press leaves a notice and no stream: an enabled button does not promise that
    // playing will start.
    EXPECT_TRUE(model->notice().has_value());

    tick("Ann");
    button->click();
    fixture.time.runReady();
    refreshViews();
    ASSERT_TRUE(model->isStreaming());
    EXPECT_EQ(button->text(), QStringLiteral("Stop"));
    EXPECT_EQ(symbolOf(*button), "stop.fill");
    EXPECT_EQ(lookOf<LabelFace>(*button).art.ink(), Theme::red());

    // Every phone gone: the stream can still be stopped.
    fixture.dnsSd.disappear("Ann");
    refreshViews();
    // Either a discovered phone or a running stream keeps the button enabled. Here the stream
    // alone does, and once it is stopped neither is left, so the button goes off.
    EXPECT_TRUE(button->isEnabled());
    button->click();
    refreshViews();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(HeroCardTest, ControlsRowOnlyWhileStreaming)
{
    HeroCard hero(*model, false);
    // The row is there only during a stream, so controls() may be null and must be asked for again
    // after a start or stop.
    EXPECT_EQ(hero.controls(), nullptr);
    startStreaming();
    ASSERT_NE(hero.controls(), nullptr);
    auto* mute = child<QPushButton>(*hero.controls(), "heroMuteButton");
    auto* talk = child<HoldToTalk>(*hero.controls(), "holdToTalk");
    EXPECT_EQ(mute->text(), QStringLiteral("Mute"));
    EXPECT_EQ(symbolOf(*mute), "speaker.wave.2.fill");
    EXPECT_EQ(talk->art().text, QStringLiteral("Hold to talk"));
    EXPECT_EQ(talk->art().symbol, "mic");
    // The capsule's opacity sets the two states apart: 0.18 at rest and 0.35 while talking.
    EXPECT_NEAR(talk->art().capsule().alphaF(), 0.18, 0.01);
    EXPECT_EQ(talk->toolTip(), QStringLiteral("Or hold Ctrl+Alt+Super+T"));

    mute->click();
    refreshViews();
    EXPECT_TRUE(model->muted());
    EXPECT_EQ(mute->text(), QStringLiteral("Unmute"));
    EXPECT_EQ(symbolOf(*mute), "speaker.slash.fill");

    model->setTalking(true);
    refreshViews();
    EXPECT_EQ(talk->art().text, QStringLiteral("Talking…"));
    EXPECT_EQ(talk->art().symbol, "mic.fill");
    EXPECT_NEAR(talk->art().capsule().alphaF(), 0.35, 0.01);
    model->setTalking(false);

    // Without push-to-talk the row holds the mute button alone.
    model->setMicEnabled(false);
    refreshViews();
    // isHidden() reads the widget's own flag. The card is never shown on screen in this test, so
    // isVisible() would be false for both buttons and prove nothing.
    EXPECT_TRUE(talk->isHidden());
    EXPECT_FALSE(mute->isHidden());

    // Stopping takes the row away and leaves the mute flag as it was.
    model->toggleStreaming();
    refreshViews();
    // The row is gone, so mute and talk, which were found inside it, must not be used from here
    // on.
    EXPECT_EQ(hero.controls(), nullptr);
    EXPECT_TRUE(model->muted());
}

TEST_F(HeroCardTest, ColoursMeterAndShadowFollowTheStream)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto& hero = *new HeroCard(*model, false);
    // The card is made without a parent and gets the page as its parent and owner here. The shadow
    // has to end up in the same parent, as checked below.
    layout->addWidget(&hero);
    // Drawn beside the card, under it: no effect re-renders the card at each frame of its meter.
    EXPECT_EQ(hero.graphicsEffect(), nullptr);
    const CastShadow* shadow = hero.shadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->parentWidget(), &page);
    // Siblings are painted in the order of children(), so the lower index puts the shadow beneath
    // the card.
    EXPECT_EQ(page.children().indexOf(const_cast<CastShadow*>(shadow)) < page.children().indexOf(&hero), true);
    EXPECT_EQ(shadow->blurRadius(), 18);
    page.resize(500, 400);
    page.show();
    // Applies the layout at once, so that the geometries compared below are set.
    layout->activate();
    // Around the card, cut to the page.
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_TRUE(shadow->geometry().contains(hero.geometry()));
    EXPECT_TRUE(page.rect().contains(shadow->geometry()));
    auto* meter = child<LevelBars>(hero, "heroMeter");
    EXPECT_EQ(hero.streamingMix(), 0.0);
    EXPECT_EQ(shadow->color(), Theme::withOpacity(Theme::blue(), 0.28));
    EXPECT_EQ(shadow->offset(), QPointF(0, 8));
    EXPECT_FALSE(meter->active());
    EXPECT_DOUBLE_EQ(meter->opacity(), 0.6);
    EXPECT_EQ(meter->bars(), 40);

    startStreaming();
    EXPECT_TRUE(meter->active());
    EXPECT_DOUBLE_EQ(meter->opacity(), 1.0);
    // The change is animated, and settles on the streaming colours.
    EXPECT_LT(hero.streamingMix(), 1.0);
    // Keeps the event loop running for up to three seconds, because the animation moves on only
    // with it. The mix must arrive at exactly 1.0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hero.streamingMix() == 1.0; }, 3000));
    EXPECT_EQ(shadow->color(), Theme::withOpacity(Theme::green(), 0.28));

    // The meter takes each level the model announces: 100 ms of sound in 10 ms blocks, as a
    // capture delivers it, up to the next reading.
    model->handleControl(ControlType::accept, "", "10.0.0.2", 8765);
    // Each block has 480 frames for 2 channels, hence 960 samples. Ten blocks of 10 ms make 100
    // ms, or 48,000 frames a second. The views are refreshed once, after the last block.
    const auto play = [&](float amplitude) {
        for (int i = 0; i < 10; ++i) {
            fixture.systemAudio.deliver(0, 480, { { 2, std::vector<float>(960, amplitude) } });
            fixture.time.advance(10ms);
        }
        refreshViews();
    };
    play(0.5f);
    EXPECT_GT(model->level(), 0.5f);
    EXPECT_EQ(meter->level(), model->level());
    const float before = model->level();
    // At a tenth of the earlier amplitude the level has to fall, and the meter has to fall with
    // it.
    play(0.05f);
    EXPECT_LT(model->level(), before);
    EXPECT_EQ(meter->level(), model->level());
}

TEST_F(HeroCardTest, CompactFormIsTheSmallerOne)
{
    const struct {
        bool compact;
        int spacing;
        int padding;
        int tile;
        int bars;
        int meterHeight;
        FontRole title;
        FontRole subtitle;
        FontRole play;
        QMargins playPadding;
        QPoint cornerInside; // the corner's curve: radius 22, or 16 when compact
    } forms[] = {
        { false, 16, 20, 54, 40, 44, FontRole::title2, FontRole::callout, FontRole::body, { 18, 10, 18, 10 }, { 7, 7 } },
        { true, 10, 14, 40, 22, 28, FontRole::headline, FontRole::caption, FontRole::callout, { 12, 7, 12, 7 }, { 5, 5 } },
    };
    discoverPhone("Ann", "10.0.0.2");
    for (const auto& form : forms) {
        SCOPED_TRACE(form.compact ? "compact" : "regular");
        HeroCard hero(*model, form.compact);
        // No layout sizes this card, so it takes the height it asks for at a fixed width of 400.
        hero.resize(400, hero.sizeHint().height());
        EXPECT_EQ(hero.layout()->spacing(), form.spacing);
        EXPECT_EQ(hero.layout()->contentsMargins(), QMargins(form.padding, form.padding, form.padding, form.padding));
        EXPECT_EQ(child<PulsingSymbol>(hero, "heroIcon")->width(), form.tile);
        EXPECT_EQ(child<LevelBars>(hero, "heroMeter")->bars(), form.bars);
        EXPECT_EQ(child<QWidget>(hero, "heroMeterFrame")->height(), form.meterHeight);
        EXPECT_EQ(child<QLabel>(hero, "heroTitle")->font(), Theme::font(form.title, QFont::Bold));
        EXPECT_EQ(child<QLabel>(hero, "heroSubtitle")->font(), Theme::font(form.subtitle));
        EXPECT_EQ(lookOf<LabelFace>(*play(hero)).art.font, Theme::font(form.play, QFont::DemiBold));
        EXPECT_EQ(lookOf<LabelFace>(*play(hero)).art.padding, form.playPadding);

        // The card alone, without a window's background behind it.
        QImage image(hero.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        hero.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // With radius 22 the curve's centre is (22, 22). The middle of pixel (7, 7) is about 20.5
        // away and so inside, that of (5, 5) about 23.3 and so outside. With radius 16, pixel (5,
        // 5) is about 14.8 away and (3, 3) about 17.7.
        EXPECT_EQ(image.pixelColor(form.cornerInside).alpha(), 255);
        EXPECT_LT(image.pixelColor(form.cornerInside - QPoint(2, 2)).alpha(), 128);
    }
}
