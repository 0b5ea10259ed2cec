#include "platform/linux/pulse_input_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace quillon {
namespace {

constexpr size_t kFragment = 480; // 10 ms

// A mixer over a clock of the test's own, keeping what it emits.
class PulseInputMixerTest : public ::testing::Test {
protected:
    // `frames` stereo frames of one value.
    static std::vector<float> constant(size_t frames, float value) { return std::vector<float>(frames * 2, value); }

    void push(uint32_t input, size_t frames, float value)
    {
        const auto samples = constant(frames, value);
        mixer.push(input, samples.data(), frames);
    }

    // Inputs 1 and 2, both delivering in step, nothing pending, nothing emitted yet.
    void inStep()
    {
        mixer.add(1);
        mixer.add(2);
        push(1, kFragment, 0.25f); // goes out alone: input 2 has yet to deliver
        push(2, kFragment, 0.5f);  // now input 2 is waited for...
        push(1, kFragment, 0.25f); // ...and this goes out with it
        blocks.clear();
    }

    size_t emittedFrames() const
    {
        size_t frames = 0;
        for (const auto& block : blocks)
            frames += block.size() / 2;
        return frames;
    }

    std::vector<float> emitted() const
    {
        std::vector<float> all;
        for (const auto& block : blocks)
            all.insert(all.end(), block.begin(), block.end());
        return all;
    }

    // `ms` of real time in steps of 10 ms: a tick each, after a fragment of `value` from input 1
    // unless it is silent then.
    void run(int ms, std::optional<float> value)
    {
        for (int step = 0; step < ms / 10; ++step) {
            nowUs += 10'000;
            if (value)
                push(1, kFragment, *value);
            mixer.tick();
        }
    }

    // How far the stream is ahead of real time since `fromUs`, when `frames` had gone out, in ms.
    double aheadMs(uint64_t fromUs, size_t frames) const
    {
        return (static_cast<double>(emittedFrames() - frames) / 48.0) - static_cast<double>(nowUs - fromUs) / 1000.0;
    }

    size_t framesOf(float value) const
    {
        const auto all = emitted();
        return static_cast<size_t>(std::count(all.begin(), all.end(), value)) / 2;
    }

    uint64_t nowUs = 1'000'000;
    std::vector<std::vector<float>> blocks;
    size_t emittedInAll = 0; // frames, never cleared
    PulseInputMixer mixer { [this](std::vector<float> block) {
                               emittedInAll += block.size() / 2;
                               blocks.push_back(std::move(block));
                           },
                            [this] { return nowUs; } };
};

TEST_F(PulseInputMixerTest, MixesInputsInStepOnceEachHasDelivered)
{
    mixer.add(1);
    mixer.add(2);
    push(1, kFragment, 0.25f);
    EXPECT_EQ(emitted(), constant(kFragment, 0.25f)); // input 2 has never delivered: not waited for
    push(2, kFragment, 0.5f);
    EXPECT_EQ(emittedFrames(), kFragment) << "input 2 delivers now: input 1's part is waited for";
    push(1, kFragment, 0.25f);
    EXPECT_EQ(emittedFrames(), 2 * kFragment);

    blocks.clear();
    push(2, kFragment, 0.5f);
    EXPECT_TRUE(blocks.empty());
    push(1, kFragment, 0.25f);
    EXPECT_EQ(emitted(), constant(kFragment, 0.75f));
}

TEST_F(PulseInputMixerTest, AStalledInputHoldsTheMixUpOnceByTheStallLimitAtMost)
{
    inStep();

    // Input 2 stops delivering: input 1 is held until it is 50 ms ahead...
    for (size_t i = 0; i < PulseInputMixer::kStallFrames / kFragment; ++i) {
        nowUs += 10'000;
        push(1, kFragment, 0.25f);
    }
    EXPECT_TRUE(blocks.empty());
    nowUs += 10'000;
    push(1, kFragment, 0.25f);
    EXPECT_EQ(emittedFrames(), kFragment);
    // ...then no longer waits: everything it delivers goes out at once, silence for input 2.
    blocks.clear();
    nowUs += 10'000;
    push(1, kFragment, 0.25f);
    EXPECT_EQ(emittedFrames(), PulseInputMixer::kStallFrames + kFragment);
    for (float sample : emitted())
        ASSERT_EQ(sample, 0.25f);

    // Input 2 comes back with fresh data and is waited for again.
    blocks.clear();
    nowUs += 10'000;
    push(2, kFragment, 0.5f);
    EXPECT_EQ(emittedFrames(), 0u);
    push(1, kFragment, 0.25f);
    EXPECT_EQ(emitted(), constant(kFragment, 0.75f));
}

TEST_F(PulseInputMixerTest, AnInputThatGoesNoLongerHoldsTheOthers)
{
    inStep();
    push(1, kFragment, 0.25f);
    ASSERT_TRUE(blocks.empty());
    mixer.remove(2);
    EXPECT_EQ(emitted(), constant(kFragment, 0.25f));
}

TEST_F(PulseInputMixerTest, SilenceFlowsAtTheRealTimeRateWhileNothingArrives)
{
    mixer.tick();
    nowUs += 40'000;
    mixer.tick();
    EXPECT_TRUE(blocks.empty()) << "too early to call it silence";
    nowUs += 10'000;
    mixer.tick();
    // The 50 ms that passed are not sent late in one lump: whoever takes the stream would keep
    // them as latency.
    EXPECT_TRUE(blocks.empty());
    for (int i = 0; i < 300; ++i) {
        nowUs += 10'001;
        mixer.tick();
    }
    EXPECT_EQ(emittedFrames(), 300 * 10'001 * 48 / 1000);
    for (const auto& block : blocks)
        ASSERT_LE(block.size() / 2, kFragment + 1) << "a tick's share at a time";

    // Held up for seconds: one block, then the count starts afresh.
    blocks.clear();
    nowUs += 10'000'000;
    mixer.tick();
    EXPECT_EQ(emittedFrames(), PulseInputMixer::kBlockFrames);

    // Data ends the silence.
    blocks.clear();
    mixer.add(1);
    push(1, kFragment, 0.25f);
    nowUs += 10'000;
    mixer.tick();
    EXPECT_EQ(emitted(), constant(kFragment, 0.25f));
}

TEST_F(PulseInputMixerTest, KeepsTheNewestFramesOfABacklogAndHolesAsSilence)
{
    mixer.add(1);

    // 300 ms at once; only the last 200 ms are kept.
    std::vector<float> backlog = constant(14'400, 0.1f);
    std::fill(backlog.end() - 2 * 9600, backlog.end(), 0.2f);
    mixer.push(1, backlog.data(), 14'400);
    EXPECT_EQ(emitted(), constant(PulseInputMixer::kInputFrames, 0.2f));

    blocks.clear();
    mixer.push(1, nullptr, PulseInputMixer::kStallFrames); // a hole
    EXPECT_EQ(emitted(), constant(PulseInputMixer::kStallFrames, 0.0f));
}

// A hiccup of the capture: the input delivers nothing for a while, then all it missed at once.
// Silence went out in its place, so the late data may only fill what no silence filled yet; the
// rest is dropped and the stream stays as long as the time that passed.
TEST_F(PulseInputMixerTest, LateDataAfterAHiccupNeverLengthensTheStream)
{
    mixer.add(1);
    run(1000, 0.1f);
    const uint64_t startUs = nowUs;
    const size_t before = emittedInAll;
    for (const int hiccupMs : { 20, 60, 120, 290, 40, 200 }) {
        SCOPED_TRACE(hiccupMs);
        blocks.clear();
        const uint64_t fromUs = nowUs;
        run(hiccupMs, std::nullopt);
        // What the sink played meanwhile, in fragments as the server hands them over.
        for (int step = 0; step < hiccupMs / 10; ++step)
            push(1, kFragment, 0.2f);
        run(1000, 0.4f);
        // Never ahead of real time; without the rule it would be ahead by the silence sent. A
        // hiccup long enough for silence leaves the 50 ms before it unsent: the consumer ran dry
        // over them, and its own silence stood for them.
        const double idleMs = PulseInputMixer::kIdleAfterUs / 1000.0;
        EXPECT_NEAR(aheadMs(fromUs, 0), hiccupMs < idleMs ? 0.0 : -idleMs, 10.0);
        // Of the late data only what stood in no silence's place, at most a step of the ticks.
        const size_t late = framesOf(0.2f);
        if (hiccupMs < 50)
            EXPECT_EQ(late, static_cast<size_t>(hiccupMs) * 48) << "too short for silence: nothing dropped";
        else
            EXPECT_LE(late, kFragment);
        // What comes after the hiccup is all there.
        EXPECT_EQ(framesOf(0.4f), 100 * kFragment);
    }
    // However many hiccups, the stream never runs ahead of real time: the latency stays where it
    // was.
    EXPECT_LE(static_cast<double>(emittedInAll - before) / 48.0 - static_cast<double>(nowUs - startUs) / 1000.0, 10.0);
}

// The input was paused, not late: what it delivers when it plays again is fresh and goes out, but
// for a step of the ticks at most, which the silence already stood for.
TEST_F(PulseInputMixerTest, FreshDataAfterAPauseGoesOut)
{
    mixer.add(1);
    run(500, 0.1f);
    for (const int pauseMs : { 60, 2000, 600'000 }) {
        SCOPED_TRACE(pauseMs);
        run(pauseMs, std::nullopt);
        blocks.clear();
        const uint64_t fromUs = nowUs;
        run(500, 0.4f);
        EXPECT_GE(framesOf(0.4f), 50 * kFragment - kFragment);
        EXPECT_NEAR(aheadMs(fromUs, 0), 0.0, 10.0);
    }
}

// One of two inputs stalls while the other plays on, then sends its backlog: the backlog stood in
// the place of silence already mixed, so none of it is mixed over the other input's later audio.
TEST_F(PulseInputMixerTest, AStalledInputsBacklogIsNotMixedOverLaterAudio)
{
    inStep();
    const auto both = [&](int steps, std::optional<float> second) {
        for (int step = 0; step < steps; ++step) {
            nowUs += 10'000;
            push(1, kFragment, 0.25f);
            if (second)
                push(2, kFragment, *second);
            mixer.tick();
        }
    };
    both(20, 0.5f);
    blocks.clear();
    const uint64_t fromUs = nowUs;
    both(20, std::nullopt); // input 2 stalls for 200 ms
    for (int step = 0; step < 20; ++step)
        push(2, kFragment, 0.125f); // and catches up at once
    both(50, 0.5f);

    // The mix follows input 1 in real time: input 2's backlog made it no longer.
    EXPECT_NEAR(aheadMs(fromUs, 0), 0.0, 10.0);
    // Input 1 alone while input 2 stalled, then both; the backlog only where no silence stood.
    EXPECT_LE(framesOf(0.25f + 0.125f), kFragment);
    EXPECT_GE(framesOf(0.75f), 50 * kFragment - kFragment);
    EXPECT_GE(framesOf(0.25f), 15 * kFragment);
}

} // namespace
} // namespace quillon
