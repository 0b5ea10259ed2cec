/*
 * Checks VoiceChain from two sides: the parameters it reports after apply(), and the sound that
 * process() makes of known signals. Most sound tests go through processed(), which runs a signal
 * block by block through a fresh chain, and then compare level, frequency or sample values with
 * the input. Others keep one chain and change its settings between blocks, because bypassed units
 * and a second thread calling apply() only matter on a chain already in use. process() overwrites
 * its buffer, so tests that need the input for comparison keep a copy.
 */
#include "audio/voice_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "audio/audio_format.h"
#include "support/test_signals.h"

namespace quillon {
namespace {

// 10 ms of audio: the echo test equates 13440 samples with 0.28 s, which makes 48000 samples a
// second.
constexpr int kBlock = 480;
constexpr int kSecond = AudioFormat::kSampleRate;

// Band gains and global gain keep their defaults, so any change in sound comes from the look
// alone. The test for an untouched signal relies on those defaults being flat.
VoiceSettings lookOf(VoiceLook look) {
    VoiceSettings settings;
    settings.look = look;
    return settings;
}

// Runs samples through a chain that has just been given these settings.
std::vector<float> processed(const VoiceSettings& settings, std::vector<float> samples,
                             int block = kBlock) {
    // A new chain for each call, so no filter state, echo or reverb tail carries over from an
    // earlier signal. The samples come in by value and are overwritten in place, which leaves the
    // caller's input intact.
    VoiceChain chain;
    chain.apply(settings);
    signal::inBlocks(samples, block, [&](float* s, int n) { chain.process(s, n); });
    return samples;
}

// Skips the part where filters settle and delayed output has not yet arrived. The span points into
// the vector passed in, which must outlive it.
std::span<const float> lastHalf(const std::vector<float>& samples) {
    return std::span(samples).subspan(samples.size() / 2);
}

// ---- parameters ----

TEST(VoiceChain, EachLookSetsItsUnits) {
    // The flags say which units are heard, while the chain reports bypass, hence the negations in
    // the checks below.
    struct Expected {
        VoiceLook look;
        bool telephoneFilters;
        bool pitch;
        float cents;
        bool delay;
        bool reverb;
        ReverbPreset preset;
        float reverbMix;
    };
    // Looks without reverb expect smallRoom and a mix of 0 because that is the state of a new
    // chain. Pitch is in cents, 100 to a semitone: 700 is seven semitones up, -600 six down.
    const Expected table[] = {
        {VoiceLook::natural, false, false, 0, false, false, ReverbPreset::smallRoom, 0},
        {VoiceLook::room, false, false, 0, false, true, ReverbPreset::smallRoom, 26},
        {VoiceLook::hall, false, false, 0, false, true, ReverbPreset::largeHall, 34},
        {VoiceLook::echo, false, false, 0, true, false, ReverbPreset::smallRoom, 0},
        {VoiceLook::chipmunk, false, true, 700, false, false, ReverbPreset::smallRoom, 0},
        {VoiceLook::deep, false, true, -600, false, false, ReverbPreset::smallRoom, 0},
        {VoiceLook::telephone, true, false, 0, false, false, ReverbPreset::smallRoom, 0},
    };
    for (const Expected& e : table) {
        // The chain must be new for each row: a bypassed reverb keeps its last preset and mix, so
        // after the hall row a shared chain would report largeHall and 34 for echo.
        VoiceChain chain;
        chain.apply(lookOf(e.look));
        const VoiceChain::Parameters p = chain.parameters();
        SCOPED_TRACE(std::string(e.look.rawValue()));
        // Bands 5 and 6 are the high pass and low pass that make the telephone sound. Bands 0 to 4
        // carry the adjustable gains and stay active with each look, even at 0 dB.
        EXPECT_EQ(p.eq.bands[5].bypass, !e.telephoneFilters);
        EXPECT_EQ(p.eq.bands[6].bypass, !e.telephoneFilters);
        for (size_t band = 0; band < 5; ++band) {
            EXPECT_FALSE(p.eq.bands[band].bypass);
        }
        EXPECT_EQ(p.pitch.bypass, !e.pitch);
        EXPECT_EQ(p.pitch.cents, e.cents);
        // The echo is set up with every look, and only heard with Echo.
        EXPECT_EQ(p.delay, (FeedbackDelay::Parameters{!e.delay, 0.28f, 32, 32}));
        EXPECT_EQ(p.reverb, (Reverb::Parameters{!e.reverb, e.preset, e.reverbMix}));
    }
}

TEST(VoiceChain, BandTableAtConstruction) {
    using Type = Equalizer::FilterType;
    // No settings are applied, so this is what the constructor alone sets up.
    const VoiceChain chain;
    const auto& bands = chain.parameters().eq.bands;
    const std::pair<Type, float> expected[] = {
        {Type::lowShelf, 60},    {Type::parametric, 230}, {Type::parametric, 910},
        {Type::parametric, 3600}, {Type::highShelf, 14000}, {Type::highPass, 500},
        {Type::lowPass, 3400}};
    // The loop runs over the chain's bands and indexes the table above, so a band added to the
    // chain needs a row there too.
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].filterType, expected[i].first) << i;
        EXPECT_EQ(bands[i].frequency, expected[i].second) << i;
        EXPECT_EQ(bands[i].bandwidth, i < 5 ? 1.2f : 0.0f) << i;
        EXPECT_EQ(bands[i].gain, 0.0f) << i;
        EXPECT_EQ(bands[i].bypass, i >= 5) << i;
    }
}

TEST(VoiceChain, GainsAreClampedToTheirRanges) {
    VoiceChain chain;
    // Band gains are limited to ±12 and the global gain to ±24: 20 becomes 12, -20 becomes -12, 5
    // passes unchanged, and 30 becomes 24.
    chain.apply({VoiceLook::natural, {20, -20, 5, 0, 0}, 30});
    VoiceChain::Parameters p = chain.parameters();
    const float expected[] = {12, -12, 5, 0, 0};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(p.eq.bands[i].gain, expected[i]) << i;
    }
    EXPECT_EQ(p.eq.globalGain, 24);

    chain.apply({VoiceLook::natural, {}, -30});
    EXPECT_EQ(chain.parameters().eq.globalGain, -24);
}

TEST(VoiceChain, ABypassedReverbKeepsItsPresetUntilAnotherLoads) {
    VoiceChain chain;
    chain.apply(lookOf(VoiceLook::hall));
    chain.apply(lookOf(VoiceLook::natural));
    // Only the bypass flag flips; the mix of 34 stays along with the preset.
    EXPECT_EQ(chain.parameters().reverb, (Reverb::Parameters{true, ReverbPreset::largeHall, 34}));
    chain.apply(lookOf(VoiceLook::echo));
    EXPECT_EQ(chain.parameters().reverb, (Reverb::Parameters{true, ReverbPreset::largeHall, 34}));
    chain.apply(lookOf(VoiceLook::room));
    EXPECT_EQ(chain.parameters().reverb, (Reverb::Parameters{false, ReverbPreset::smallRoom, 26}));
}

// ---- sound ----

TEST(VoiceChain, NaturalWithAFlatEqualiserLeavesSamplesUntouched) {
    // A fixed seed gives the same noise on each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    std::vector<float> input(kSecond);
    for (float& s : input) {
        s = noise(random);
    }
    // Compared for exact equality: the five gain bands are not bypassed here, so at 0 dB they must
    // hand on each sample without even a rounding difference.
    EXPECT_EQ(processed(lookOf(VoiceLook::natural), input), input);
}

TEST(VoiceChain, EqualiserShapesTheSpectrum) {
    // The gain is the output level over the input level in dB, and must lie between minDb and
    // maxDb.
    struct Case {
        const char* what;
        VoiceSettings settings;
        double frequency;
        double minDb;
        double maxDb;
    };
    const VoiceSettings boost910{VoiceLook::natural, {0, 0, 12, 0, 0}, 0};
    const VoiceSettings cutLow{VoiceLook::natural, {-12, 0, 0, 0, 0}, 0};
    const VoiceSettings boostHigh{VoiceLook::natural, {0, 0, 0, 0, 12}, 0};
    const VoiceSettings quieter{VoiceLook::natural, {}, -6};
    const VoiceSettings telephone = lookOf(VoiceLook::telephone);
    // The bounds are tight where the response is flat or at a peak, and wide on slopes, where the
    // exact figure depends on the filter's shape. The lower limit of -40 dB on the telephone cuts
    // also fails a chain that mutes the tone outright.
    const Case cases[] = {
        {"peak at its centre", boost910, 910, 11.8, 12.2},
        {"peak far below", boost910, 100, -0.5, 0.5},
        {"peak far above", boost910, 10000, -0.5, 0.5},
        {"low shelf below its corner", cutLow, 20, -13, -10},
        {"low shelf well above", cutLow, 1000, -0.3, 0.3},
        {"high shelf above its corner", boostHigh, 20000, 10, 13},
        {"high shelf well below", boostHigh, 1000, -0.3, 0.3},
        {"global gain", quieter, 1000, -6.01, -5.99},
        {"telephone low cut", telephone, 200, -40, -15},
        {"telephone passes the voice", telephone, 1000, -0.5, 0.1},
        {"telephone high cut", telephone, 6000, -40, -10},
    };
    for (const Case& c : cases) {
        // The measured half lasts 0.25 s, which holds a whole number of half periods of each tone
        // in the table (5 periods at 20 Hz, 227.5 at 910 Hz), so a cut-off wave does not skew the
        // level.
        const std::vector<float> input = signal::sine(c.frequency, kSecond / 2);
        const std::vector<float> output = processed(c.settings, input);
        const double gainDb = signal::db(signal::rms(lastHalf(output)) / signal::rms(lastHalf(input)));
        EXPECT_GE(gainDb, c.minDb) << c.what;
        EXPECT_LE(gainDb, c.maxDb) << c.what;
    }
}

TEST(VoiceChain, PitchLooksTransposeAToneAndKeepTheBlockFlowing) {
    struct Case {
        VoiceLook look;
        double expected; // 440 Hz × 2^(cents / 1200)
    };
    // 440 × 2^(700/1200) = 659.26 and 440 × 2^(-600/1200) = 311.13.
    for (const Case& c : {Case{VoiceLook::chipmunk, 659.26}, Case{VoiceLook::deep, 311.13}}) {
        SCOPED_TRACE(std::string(c.look.rawValue()));
        // The result must not depend on how the stream is cut up, so blocks smaller and larger
        // than the usual 480 are tried as well.
        for (int block : {480, 64, 1000}) {
            const std::vector<float> output =
                processed(lookOf(c.look), signal::sine(440, 2 * kSecond), block);
            // The search range includes 440 Hz, so a tone left at its old pitch would be found and
            // fail the check.
            EXPECT_NEAR(signal::dominantFrequency(lastHalf(output), 200, 1000), c.expected, 2.0)
                << "block " << block;
            // After the start-up latency the output never drops out.
            for (size_t at = kSecond / 2; at + kBlock <= output.size(); at += kBlock) {
                ASSERT_GT(signal::rms(std::span(output).subspan(at, kBlock)), 0.2)
                    << "block " << block << " at " << at;
            }
        }
    }
}

// Timed play-out allows for the chain's delay, so what it reports must be what it plays: the
// onsets of tone bursts, measured here with another signal than the chain measures itself with.
TEST(VoiceChain, PitchLooksReportTheDelayTheyPlayWith) {
    // A burst of 0.1 s starts every 0.5 s. The measurement works as long as the delay plus the
    // burst fits into one period; a longer delay would push sound into the next burst's window.
    constexpr int kPeriod = kSecond / 2;
    constexpr int kBursts = 20;
    std::vector<float> bursts(size_t{kPeriod} * kBursts, 0.0f);
    const std::vector<float> tone = signal::sine(300, kSecond / 10);
    for (int burst = 0; burst < kBursts; ++burst) {
        std::copy(tone.begin(), tone.end(), bursts.begin() + burst * kPeriod);
    }
    for (VoiceLook look : {VoiceLook::chipmunk, VoiceLook::deep}) {
        SCOPED_TRACE(std::string(look.rawValue()));
        VoiceChain chain;
        chain.apply(lookOf(look));
        std::vector<float> output = bursts;
        signal::inBlocks(output, kBlock, [&](float* s, int n) { chain.process(s, n); });
        double sumMs = 0;
        for (int burst = 1; burst < kBursts; ++burst) { // the first one meets the start-up
            const auto window = std::span(output).subspan(size_t{kPeriod} * burst, kPeriod);
            // The window opens at the sample where the burst was fed in, so the position of the
            // first loud sample is the delay itself: position 4800 would mean 100 ms.
            const auto onset = std::find_if(window.begin(), window.end(),
                                            [](float sample) { return std::abs(sample) > 0.1f; });
            ASSERT_NE(onset, window.end()) << "burst " << burst;
            sumMs += double(onset - window.begin()) / AudioFormat::kSamplesPerMs;
        }
        // Burst 0 is left out, so the sum covers 19 onsets; averaging evens out differences
        // between them.
        const double measuredMs = sumMs / (kBursts - 1);
        EXPECT_GT(measuredMs, 80); // far more than timed play-out could ignore
        EXPECT_NEAR(double(chain.delayUs()) / 1000, measuredMs, 8);
    }
    // Without the pitch unit the direct sound comes out at once. The echo's 280 ms does not count
    // as delay, since only the repeats wait for it.
    for (VoiceLook look : {VoiceLook::natural, VoiceLook::room, VoiceLook::hall, VoiceLook::echo,
                           VoiceLook::telephone}) {
        VoiceChain chain;
        chain.apply(lookOf(look));
        EXPECT_EQ(chain.delayUs(), 0) << look.rawValue();
    }
}

TEST(VoiceChain, EchoRepeatsAnImpulseAfter280msDecayingByTheFeedback) {
    // One second has room for three repeats, the last at sample 40320; a fourth would fall at
    // 53760.
    const std::vector<float> output = processed(lookOf(VoiceLook::echo), signal::impulse(kSecond));
    constexpr size_t kDelay = 13440; // 0.28 s
    // With a mix of 32 percent the dry share is 0.68 and the first repeat 0.32. Each further round
    // is multiplied by the feedback of 0.32, giving 0.1024 and then about 0.0328.
    EXPECT_FLOAT_EQ(output[0], 0.68f);
    EXPECT_FLOAT_EQ(output[kDelay], 0.32f);
    EXPECT_FLOAT_EQ(output[2 * kDelay], 0.32f * 0.32f);
    EXPECT_FLOAT_EQ(output[3 * kDelay], 0.32f * 0.32f * 0.32f);
    double elsewhere = 0;
    for (size_t i = 0; i < output.size(); ++i) {
        if (i % kDelay != 0) {
            elsewhere = std::max(elsewhere, double(std::fabs(output[i])));
        }
    }
    // Exactly zero, so the repeats are single samples that no filter has smeared.
    EXPECT_EQ(elsewhere, 0.0);
}

// Seconds until the response stays 60 dB below its loudest 10 ms.
double decayTime(const std::vector<float>& response) {
    // The response must hold at least one full window, or there is no loudest level to find.
    constexpr size_t kWindow = 480;
    std::vector<double> levels;
    for (size_t at = 0; at + kWindow <= response.size(); at += kWindow) {
        levels.push_back(signal::rms(std::span(response).subspan(at, kWindow)));
    }
    const double loudest = *std::max_element(levels.begin(), levels.end());
    size_t last = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        // 60 dB is a factor of 1000 in amplitude. The last window above the limit counts, not the
        // first below it, so a short dip in the tail does not end the measurement early.
        if (levels[i] > loudest / 1000) {
            last = i;
        }
    }
    // Gives the end of that window: index 99 yields 100 × 480 / 48000 = 1 s. A response still loud
    // at its end gives about its full length.
    return double((last + 1) * kWindow) / kSecond;
}

TEST(VoiceChain, ReverbTailsDecayAndTheHallOutlastsTheRoom) {
    // A short burst rather than one sample, so the tail's level dominates the dry signal.
    std::vector<float> burst = signal::sine(700, 6 * kSecond);
    // Leaves 10 ms of tone, seven periods of 700 Hz, followed by almost six seconds of silence for
    // the tail to die away in.
    std::fill(burst.begin() + 480, burst.end(), 0.0f);

    const std::vector<float> room = processed(lookOf(VoiceLook::room), burst);
    const std::vector<float> hall = processed(lookOf(VoiceLook::hall), burst);
    const double roomDecay = decayTime(room);
    const double hallDecay = decayTime(hall);
    EXPECT_GT(roomDecay, 0.2);
    EXPECT_LT(roomDecay, 1.5);
    EXPECT_GT(hallDecay, 2 * roomDecay);
    // The signal lasts 6 s, so a tail still sounding at the end would measure about 6 and fail
    // here.
    EXPECT_LT(hallDecay, 5.5); // it does end
    // Something is heard after the burst, and the wet share is as set.
    EXPECT_GT(signal::rms(std::span(room).subspan(480, kSecond / 10)), 0.01);
    // The room's mix is 26 percent, which leaves 1 - 0.26 = 0.74 for the dry signal. Sample 100
    // lies about 2 ms in.
    EXPECT_NEAR(room[100] / burst[100], 0.74, 0.02); // dry share before the tail arrives
}

TEST(VoiceChain, UnitsComingOutOfBypassCarryNoOldAudio) {
    VoiceChain chain;
    chain.apply(lookOf(VoiceLook::echo));
    std::vector<float> first = signal::impulse(kBlock);
    chain.process(first.data(), kBlock); // the impulse enters the delay line
    // The repeat is due only 13440 samples after the impulse, so it is still inside the delay line
    // when the echo is bypassed.
    chain.apply(lookOf(VoiceLook::natural));
    std::vector<float> silence(kBlock, 0.0f);
    chain.process(silence.data(), kBlock);
    chain.apply(lookOf(VoiceLook::echo));
    // One second is long enough for the old repeat to show up, whether the delay line stood still
    // or ran on during the bypass.
    std::vector<float> later(kSecond, 0.0f);
    signal::inBlocks(later, kBlock, [&](float* s, int n) { chain.process(s, n); });
    EXPECT_EQ(signal::rms(later), 0.0);
}

// The test's own thread plays the render thread and calls process() while the other calls apply().
// Looks are cycled and gains reach ±30, beyond the clamping ranges, so units switch in and out and
// filters change under a running signal.
TEST(VoiceChain, SettingsAppliedFromAnotherThreadReachTheRenderThread) {
    VoiceChain chain;
    std::atomic<bool> done = false;
    std::thread setUp([&] {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> gain(-30, 30);
        for (int i = 0; i < 400; ++i) {
            const VoiceLook look = VoiceLook::allCases()[size_t(i) % VoiceLook::allCases().size()];
            chain.apply({look, {gain(random), gain(random), gain(random), gain(random), gain(random)},
                         gain(random)});
            std::this_thread::yield();
        }
        done = true;
    });
    const std::vector<float> tone = signal::sine(1000, kBlock);
    bool finite = true;
    while (!done) {
        std::vector<float> block = tone;
        chain.process(block.data(), kBlock);
        // The result is gathered here and checked after the join. A fatal assertion inside the
        // loop would leave the test with the thread still joinable, and destroying such a thread
        // ends the program.
        finite = finite && std::all_of(block.begin(), block.end(),
                                       [](float s) { return std::isfinite(s); });
    }
    setUp.join();
    EXPECT_TRUE(finite);

    // With the other thread joined, these settings are sure to be the last ones applied.
    chain.apply({VoiceLook::natural, {}, -20});
    std::vector<float> block = tone;
    chain.process(block.data(), kBlock);
    // The very next block must already play at the new level, a tenth of the amplitude, whatever
    // look and gains came before.
    EXPECT_NEAR(signal::db(signal::rms(block) / signal::rms(tone)), -20, 0.01);
}

} // namespace
} // namespace quillon
