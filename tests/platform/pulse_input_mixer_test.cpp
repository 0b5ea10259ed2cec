#include "platform/linux/pulse_input_mixer.h"

#include <gtest/gtest.h>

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

    uint64_t nowUs = 1'000'000;
    std::vector<std::vector<float>> blocks;
    PulseInputMixer mixer { [this](std::vector<float> block) { blocks.push_back(std::move(block)); },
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
    for (size_t i = 0; i < PulseInputMixer::kStallFrames / kFragment; ++i)
        push(1, kFragment, 0.25f);
    EXPECT_TRUE(blocks.empty());
    push(1, kFragment, 0.25f);
    EXPECT_EQ(emittedFrames(), kFragment);
    // ...then no longer waits: everything it delivers goes out at once, silence for input 2.
    blocks.clear();
    push(1, kFragment, 0.25f);
    EXPECT_EQ(emittedFrames(), PulseInputMixer::kStallFrames + kFragment);
    for (float sample : emitted())
        ASSERT_EQ(sample, 0.25f);

    // Input 2 comes back and is waited for again.
    blocks.clear();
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
    EXPECT_EQ(emitted(), constant(2400, 0.0f)); // the 50 ms since the start
    for (int i = 0; i < 300; ++i) {
        nowUs += 10'001;
        mixer.tick();
    }
    EXPECT_EQ(emittedFrames(), (50'000 + 300 * 10'001) * 48 / 1000);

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
    inStep();

    // Input 1 gets 300 ms at once while input 2 is live but silent; only the last 200 ms are kept.
    std::vector<float> backlog = constant(14'400, 0.1f);
    std::fill(backlog.end() - 2 * 9600, backlog.end(), 0.2f);
    mixer.push(1, backlog.data(), 14'400);
    EXPECT_EQ(emittedFrames(), PulseInputMixer::kInputFrames - PulseInputMixer::kStallFrames);
    for (float sample : emitted())
        ASSERT_EQ(sample, 0.2f);

    blocks.clear();
    mixer.push(2, nullptr, PulseInputMixer::kStallFrames); // a hole
    EXPECT_EQ(emitted(), constant(PulseInputMixer::kStallFrames, 0.2f));
}

} // namespace
} // namespace quillon
