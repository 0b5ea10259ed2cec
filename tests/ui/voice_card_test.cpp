/*
 * Checks the voice card against the receiver model and the audio that comes out. Clicks and drags
 * on the card change the model's voice or gate at once, and the card's texts and marks follow
 * after refreshViews. The last test goes further: it pushes a tone through the fake outputs and
 * measures whether a look chosen on the card reaches each bus. Saved values are checked in the
 * fixture's settings, or through a second model built on them.
 */
#include "receive_test.h"
#include "support/test_signals.h"
#include "ui/button_face.h"
#include "ui/marked_button.h"
#include "ui/switch_row.h"
#include "ui/toggle_switch.h"
#include "ui/themed_slider.h"
#include "ui/voice_card.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace quillon;

namespace {

class VoiceCardTest : public test::ReceiveTest {
protected:
    std::unique_ptr<VoiceCard> makeCard()
    {
        auto card = std::make_unique<VoiceCard>(rx());
        // Gives the card the full height it needs at this width, so that the sliders have real
        // positions for the mouse events.
        card->resize(680, card->heightForWidth(680));
        card->show();
        return card;
    }

    static QString text(const QWidget& parent, const QString& name)
    {
        return child<QLabel>(parent, name.toLatin1().constData())->text();
    }
    static QStringList bandTexts(const VoiceCard& card)
    {
        QStringList texts;
        // The band names are string views, which need not end in a null, so the length is passed
        // along.
        for (std::string_view band : VoiceCard::kBandNames)
            texts << text(card, QStringLiteral("bandText:") + QString::fromUtf8(band.data(), qsizetype(band.size())));
        return texts;
    }
    // Returns every marked tile, not just the first, so comparing with a single look also proves
    // that the others are unmarked.
    static std::vector<VoiceLook> marked(const VoiceCard& card)
    {
        std::vector<VoiceLook> looks;
        for (VoiceLook look : VoiceLook::allCases())
            if (card.tile(look)->isChecked())
                looks.push_back(look);
        return looks;
    }

    // How loud a low tone comes out of `output` once its bus runs the current voice, relative to
    // what went in: the local channel plays the tone on `route`.
    double lowToneGain(const test::FakeAudioOutputs::Output& output, const std::string& route)
    {
        fixture.time.runReady(); // the buses apply what the model posted
        const std::vector<float> tone = signal::sine(100, 60 * AudioFormat::kFrame);
        std::vector<float> played;
        // Puts one frame in ahead of the loop. Each pull then finds a frame waiting, and the
        // output stays one frame behind the input.
        rx().receiver()->pushLocal(std::span(tone).first(AudioFormat::kFrame), route);
        for (size_t at = AudioFormat::kFrame; at < tone.size(); at += AudioFormat::kFrame) {
            rx().receiver()->pushLocal(std::span(tone).subspan(at, AudioFormat::kFrame), route);
            // The outputs are handed out as const, but pulling a block advances the fake.
            auto block = const_cast<test::FakeAudioOutputs::Output&>(output).pull(AudioFormat::kFrame);
            // Leaves out the first half, where the filters and any change of voice are still
            // settling. Of 60 frames, those from 30 to 59 are kept.
            if (at >= tone.size() / 2)
                played.insert(played.end(), block.begin(), block.end());
        }
        // Compares equally long stretches. RMS ignores phase, so the frame of delay does not
        // matter for a steady tone.
        return signal::rms(played) / signal::rms(std::span(tone).last(played.size()));
    }
};

} // namespace

TEST(VoiceCardTexts, ValuesAsTheCardShowsThem)
{
    // Band and boost texts round to the nearest whole number, while the threshold drops the
    // fraction: 11.6 gives "+12" but "11 dB", and -45.7 gives "-46" but "-45 dB". A small negative
    // such as -0.4 keeps its sign as "-0" in the first two and loses it in the third.
    const struct {
        double db;
        const char* band;
        const char* boost;
        const char* threshold;
    } cases[] = {
        { 0, "+0", "+0 dB", "0 dB" },
        { -0.4, "-0", "-0 dB", "0 dB" },
        { 11.6, "+12", "+12 dB", "11 dB" },
        { 18, "+18", "+18 dB", "18 dB" },
        { -45.7, "-46", "-46 dB", "-45 dB" },
        { -70, "-70", "-70 dB", "-70 dB" },
        { -20, "-20", "-20 dB", "-20 dB" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        EXPECT_EQ(VoiceCard::bandText(c.db), QString::fromUtf8(c.band));
        EXPECT_EQ(VoiceCard::boostText(c.db), QString::fromUtf8(c.boost));
        EXPECT_EQ(VoiceCard::thresholdText(c.db), QString::fromUtf8(c.threshold));
    }
}

TEST_F(VoiceCardTest, NothingSavedShowsTheDefaults)
{
    auto card = makeCard();
    EXPECT_EQ(marked(*card), std::vector<VoiceLook> { VoiceLook::natural });
    EXPECT_EQ(bandTexts(*card), (QStringList { "+0", "+0", "+0", "+0", "+0" }));
    EXPECT_EQ(text(*card, "boostText"), QStringLiteral("+0 dB"));
    auto* gate = child<SwitchRow>(*card, "gateRow");
    EXPECT_FALSE(gate->isOn());
    EXPECT_FALSE(child<QWidget>(*card, "thresholdRow")->isVisible());

    gate->toggle()->click();
    refreshViews();
    EXPECT_TRUE(rx().gateOn());
    EXPECT_TRUE(child<QWidget>(*card, "thresholdRow")->isVisible());
    // The default threshold, since nothing was saved; the row becomes visible only once the gate
    // is on.
    EXPECT_EQ(text(*card, "thresholdText"), QStringLiteral("-50 dB"));

    // Off hides the threshold and keeps it for the next on.
    rx().setGateDb(-62.5);
    gate->toggle()->click();
    refreshViews();
    EXPECT_FALSE(child<QWidget>(*card, "thresholdRow")->isVisible());
    EXPECT_EQ(rx().gateDb(), -62.5);
    gate->toggle()->click();
    refreshViews();
    // The stored -62.5 survived the off and on, and is shown without its fraction.
    EXPECT_EQ(text(*card, "thresholdText"), QStringLiteral("-62 dB"));
}

TEST_F(VoiceCardTest, LooksAndPresetsChangeOnlyTheirPart)
{
    auto card = makeCard();
    // All gains differ and none is zero, so a look that reset or shifted any of them would be
    // noticed.
    rx().applyVoice(VoiceSettings { VoiceLook::natural, { 1, 2, 3, 4, 5 }, 6 });
    card->tile(VoiceLook::hall)->click();
    refreshViews();
    EXPECT_EQ(marked(*card), std::vector<VoiceLook> { VoiceLook::hall });
    EXPECT_EQ(rx().voice(), (VoiceSettings { VoiceLook::hall, { 1, 2, 3, 4, 5 }, 6 }));
    // Clicking the marked tile keeps it marked.
    card->tile(VoiceLook::hall)->click();
    refreshViews();
    EXPECT_EQ(marked(*card), std::vector<VoiceLook> { VoiceLook::hall });

    const struct {
        const char* preset;
        std::array<float, 5> gains;
        QStringList texts;
    } presets[] = {
        { "Clear voice", { -6, -2, 0, 4, 3 }, { "-6", "-2", "+0", "+4", "+3" } },
        { "Bass boost", { 8, 4, 0, -1, 0 }, { "+8", "+4", "+0", "-1", "+0" } },
        { "Flat", { 0, 0, 0, 0, 0 }, { "+0", "+0", "+0", "+0", "+0" } },
    };
    for (const auto& p : presets) {
        SCOPED_TRACE(p.preset);
        child<QPushButton>(*card, (std::string("preset:") + p.preset).c_str())->click();
        refreshViews();
        // A preset replaces all five gains and leaves the look and the boost of 6 alone. The
        // settings carry over from one preset to the next, so Flat also has to clear what Bass
        // boost set.
        EXPECT_EQ(rx().voice(), (VoiceSettings { VoiceLook::hall, p.gains, 6 }));
        EXPECT_EQ(bandTexts(*card), p.texts);
        EXPECT_EQ(marked(*card), std::vector<VoiceLook> { VoiceLook::hall });
    }

    // Everything is saved: a restarted model shows the same card.
    auto restarted = fixture.makeModel();
    // Both models read the fixture's one settings store, so the second can only know these values
    // from what was saved.
    EXPECT_EQ(restarted->rx().voice(), rx().voice());
}

TEST_F(VoiceCardTest, SlidersApplyEveryValueOfADrag)
{
    auto card = makeCard();
    auto* voiceBand = child<ThemedSlider>(*card, "band:Voice");
    EXPECT_EQ(voiceBand->minimumNumber(), -12);
    EXPECT_EQ(voiceBand->maximumNumber(), 12);
    // A step of 0 means a continuous slider, unlike the boost slider below with its step of 1.
    EXPECT_EQ(voiceBand->step(), 0);
    std::vector<float> applied;
    // Records the gain at each model notification. Index 3 is the band that the card names
    // "Voice".
    const auto watch = rx().subscribe([&] { applied.push_back(rx().voice().eq[3]); });
    const int y = voiceBand->height() / 2;
    QTest::mousePress(voiceBand, Qt::LeftButton, {}, QPoint(voiceBand->positionOf(0), y));
    for (double db = 1; db <= 6; ++db)
        QTest::mouseMove(voiceBand, QPoint(voiceBand->positionOf(db), y));
    QTest::mouseRelease(voiceBand, Qt::LeftButton, {}, QPoint(voiceBand->positionOf(6), y));
    // Six moves, from 1 to 6 dB, must give at least six notifications; one sent only on release
    // would give too few.
    ASSERT_GE(applied.size(), 6u) << "every movement applied, not only the release";
    EXPECT_TRUE(std::is_sorted(applied.begin(), applied.end()));
    // Mouse positions are whole pixels, so the value can miss 6 by a fraction. The text checked
    // below rounds that away.
    EXPECT_NEAR(applied.back(), 6, 0.2);
    // Compared exactly: the setting holds the float widened to a double, not a rounded number.
    EXPECT_EQ(fixture.settings.raw("rx.eq")[3].get<double>(), static_cast<double>(rx().voice().eq[3]));
    refreshViews();
    EXPECT_EQ(text(*card, "bandText:Voice"), QStringLiteral("+6"));

    // The volume boost moves in whole decibels from -12 to 18.
    auto* boost = child<ThemedSlider>(*card, "boostSlider");
    EXPECT_EQ(boost->step(), 1);
    // A click on the track jumps straight to that point, here the last pixel and so the maximum.
    QTest::mouseClick(boost, Qt::LeftButton, {}, QPoint(boost->width() - 1, boost->height() / 2));
    refreshViews();
    EXPECT_EQ(rx().voice().gainDb, 18);
    EXPECT_EQ(text(*card, "boostText"), QStringLiteral("+18 dB"));
    // 2.4 falls between two steps and snaps to 2.
    QTest::mouseClick(boost, Qt::LeftButton, {}, QPoint(boost->positionOf(2.4), boost->height() / 2));
    EXPECT_EQ(rx().voice().gainDb, 2);
}

TEST_F(VoiceCardTest, ALookReachesEveryBusAtOnce)
{
    // Two phones on two outputs: one look serves both.
    admit("10.0.0.2", "Ann");
    admit("10.0.0.3", "Ben");
    rx().setRoute("10.0.0.3", "usb");
    // Lets the admissions and the change of route take effect before the outputs are counted.
    fixture.time.runReady();
    const auto& outputs = fixture.outputs.outputs();
    ASSERT_EQ(outputs.size(), 2u);
    // The route each output was last started on. The order of the outputs is not assumed, so the
    // routes are compared as a set, and each is then used to push the tone to its own output.
    const std::string routes[] = { outputs[0]->starts.back(), outputs[1]->starts.back() };
    EXPECT_EQ(std::set<std::string>(std::begin(routes), std::end(routes)), (std::set<std::string> { "", "usb" }));
    // The baseline: with the natural look the tone passes at its own level on both outputs, so the
    // drop measured below comes from the look.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(lowToneGain(*outputs[i], routes[i]), 1.0, 0.1) << routes[i] << ": natural keeps the tone";

    auto card = makeCard();
    // No refresh is needed, as the click goes straight to the model and lowToneGain first runs the
    // work that hands the voice to the buses.
    card->tile(VoiceLook::telephone)->click();
    for (size_t i = 0; i < 2; ++i)
        EXPECT_LT(lowToneGain(*outputs[i], routes[i]), 0.3) << routes[i] << ": the telephone band cuts it";
}
