/*
 * Exercises the sample ring on its own first, then the jitter buffer built around it, by pushing
 * known signals and checking exactly what comes out. Constants expose gains and fades, ramps
 * expose positions because each value is its own index, and noise exposes interpolation weights.
 * Time is passed in with each push and pull, so gaps and silences are simulated without waiting.
 * Counts are in samples at 48 per millisecond: 480 is 10 ms, and the ring's 48,000 is one second.
 * A remote buffer has to reach its target depth before it plays, so the tests fill it that far
 * before they look at play-out.
 */
#include "audio/jitter_buffer.h"

#include "support/test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <vector>

namespace quillon {
namespace {

constexpr int64_t kStartUs = 1'000'000; // any nonzero uptime: 0 means "never pushed"

std::vector<float> constant(int count, float value) {
    return std::vector<float>(static_cast<size_t>(count), value);
}

std::vector<float> ramp(int count) {
    std::vector<float> values(static_cast<size_t>(count));
    std::iota(values.begin(), values.end(), 0.0f);
    return values;
}

// With the default time, successive pushes have no gap between them, so arrival timing cannot
// raise the depth; tests about gaps pass their own times.
void push(JitterBuffer& jb, const std::vector<float>& samples, int64_t nowUs = kStartUs) {
    jb.push(samples.data(), int(samples.size()), nowUs);
}

std::vector<float> pull(JitterBuffer& jb, int count, bool* played = nullptr,
                        int64_t nowUs = kStartUs, ConcealFn conceal = {}) {
    // The fill value is one no test signal contains, so a sample that the pull leaves unwritten
    // cannot pass for silence or audio.
    std::vector<float> out(static_cast<size_t>(count), -7.0f);
    const bool result = jb.pull(out.data(), count, nowUs, conceal);
    if (played != nullptr) {
        *played = result;
    }
    return out;
}

// ---- FloatRing ----

TEST(FloatRing, OverflowDropsTheOldestSamples) {
    FloatRing ring;
    const std::vector<float> first = ramp(47000);
    ring.write(first.data(), int64_t(first.size()));
    const std::vector<float> second = constant(2000, -1.0f);
    ring.write(second.data(), int64_t(second.size()));
    // 47,000 + 2,000 is 1,000 more than the ring holds. The overwritten samples count as consumed,
    // and the oldest one left is number 1,000 of the ramp.
    EXPECT_EQ(ring.consumed(), 1000);
    EXPECT_EQ(ring.fill(), 48000);
    EXPECT_EQ(ring.peek(0), 1000.0f);
    EXPECT_EQ(ring.peek(47999), -1.0f);
}

TEST(FloatRing, ALongerWriteKeepsItsLast48000Samples) {
    FloatRing ring;
    const std::vector<float> samples = ramp(50000);
    ring.write(samples.data(), int64_t(samples.size()));
    EXPECT_EQ(ring.fill(), 48000);
    EXPECT_EQ(ring.peek(0), 2000.0f);
    EXPECT_EQ(ring.peek(ring.fill() - 1), 49999.0f);
}

TEST(FloatRing, ReadWrapsAroundTheEnd) {
    FloatRing ring;
    // Moves the read and write positions to 10 samples before the end of the storage while leaving
    // the ring empty, so the 20 samples written next are split into 10 at the end and 10 at the
    // start.
    ring.writeZeros(47990);
    EXPECT_EQ(ring.skip(47990), 47990);
    const std::vector<float> samples = ramp(20);
    ring.write(samples.data(), 20);
    std::vector<float> out(30, -1.0f);
    // Asking for more than is buffered returns the count actually read and leaves the rest of the
    // destination untouched.
    EXPECT_EQ(ring.read(out.data(), 30), 20);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 20), samples);
    EXPECT_EQ(out[20], -1.0f);
    EXPECT_EQ(ring.fill(), 0);
}

TEST(FloatRing, DropsStayWithinWhatIsBuffered) {
    FloatRing ring;
    const std::vector<float> samples = ramp(100);
    ring.write(samples.data(), 100);
    EXPECT_EQ(ring.skip(-5), 0);
    EXPECT_EQ(ring.skip(30), 30);
    ring.keepNewest(200); // fewer are buffered: nothing goes
    EXPECT_EQ(ring.fill(), 70);
    // 70 are buffered, from sample 30 on; dropping 50 makes sample 80 the oldest.
    ring.keepNewest(20);
    EXPECT_EQ(ring.peek(0), 80.0f);
    EXPECT_EQ(ring.skip(1000), 20);
    EXPECT_EQ(ring.consumed(), 100);
    ring.write(samples.data(), 10);
    ring.discard();
    EXPECT_EQ(ring.fill(), 0);
    // Skipped, trimmed and discarded samples all count as consumed: the first 100 and then the 10
    // that discard dropped.
    EXPECT_EQ(ring.consumed(), 110);
}

// ---- priming, target depth, local buffer ----

TEST(JitterBuffer, RemoteBufferWaitsForItsTargetAndFadesIn) {
    JitterBuffer jb(false);
    EXPECT_EQ(jb.targetSamples(), 3360); // max(40, 70) ms
    jb.setTimedRatio(1.0);                 // plain copying, so the fade alone shapes the output
    push(jb, constant(3359, 1.0f));
    bool played = true;
    // One sample short of the target, the pull writes silence, reports that nothing played and
    // takes nothing from the buffer.
    EXPECT_EQ(pull(jb, 480, &played), constant(480, 0.0f));
    EXPECT_FALSE(played);
    EXPECT_EQ(jb.fill(), 3359);

    push(jb, constant(1, 1.0f));
    const std::vector<float> out = pull(jb, 480, &played);
    EXPECT_TRUE(played);
    // The gain of output i is i / 144, so the very first sample is silent and number 144 is the
    // first at full level.
    for (int i = 0; i < 144; ++i) {
        EXPECT_NEAR(out[i], float(i) / 144, 1e-6) << i;
    }
    EXPECT_EQ(out[144], 1.0f);
    EXPECT_EQ(out[479], 1.0f);
}

TEST(JitterBuffer, FadeInInterruptedByAShortPullContinues) {
    JitterBuffer jb(false);
    jb.setTimedRatio(1.0);
    push(jb, constant(4000, 1.0f));
    // The fade's progress outlives the pull: 100 of its 144 steps are spent here, and the next
    // pull goes on at step 100 with 44 to go.
    const std::vector<float> first = pull(jb, 100);
    const std::vector<float> second = pull(jb, 100);
    EXPECT_NEAR(first[99], 99.0f / 144, 1e-6);
    EXPECT_NEAR(second[0], 100.0f / 144, 1e-6);
    EXPECT_NEAR(second[43], 143.0f / 144, 1e-6);
    EXPECT_EQ(second[44], 1.0f);
}

TEST(JitterBuffer, TargetFollowsTheReceiveDelay) {
    JitterBuffer jb(false);
    jb.setMinMs(200);
    EXPECT_EQ(jb.targetSamples(), 9600);
    // The receive delay is only a lower bound. At 10 ms the buffer's own depth of 70 ms is larger
    // and wins, giving 70 × 48 = 3,360.
    jb.setMinMs(10);
    EXPECT_EQ(jb.targetSamples(), 3360);
}

TEST(JitterBuffer, LocalBufferPlaysAfter10msAndKeepsAtMost200ms) {
    JitterBuffer jb(true);
    push(jb, constant(479, 0.5f));
    bool played = true;
    pull(jb, 240, &played);
    EXPECT_FALSE(played);
    push(jb, constant(1, 0.5f));
    pull(jb, 240, &played);
    EXPECT_TRUE(played);

    JitterBuffer full(true);
    push(full, ramp(9600));
    EXPECT_EQ(full.fill(), 9600);
    // A single sample over 9,600 does not drop just one: the buffer is cut back to its newest
    // 1,920 samples (40 ms). 9,601 - 1,920 = 7,681 are dropped and counted as consumed.
    push(full, constant(1, -1.0f));
    EXPECT_EQ(full.fill(), 1920);
    EXPECT_EQ(full.stats().consumed, 7681);
}

// ---- play-out rate ----

TEST(JitterBuffer, RateFollowsTheExcessOverTheTarget) {
    struct Case {
        int64_t fill;
        std::optional<double> timedRatio;
        bool isLocal;
        float rate;
    };
    // Up to 480 samples above the target the rate stays at 1. At 481 the whole excess counts,
    // giving 1 + 481 / 200,000 = 1.002405, and an excess of 3,000 already reaches the ceiling of
    // 1.015. Below half the target the rate drops to a fixed 0.995.
    const Case cases[] = {
        {3360 + 480, {}, false, 1.0f},
        {3360 + 481, {}, false, 1.002405f},
        {3360 + 3000, {}, false, 1.015f},
        {3360 + 20000, {}, false, 1.015f},
        {3360, {}, false, 1.0f},
        {1680, {}, false, 1.0f},     // exactly half the target is not below it
        {1679, {}, false, 0.995f},
        {1679, 1.02, false, 1.02f},  // a fixed ratio wins
        {20000, {}, true, 1.0f},     // the monitor never adapts
    };
    for (const Case& c : cases) {
        JitterBuffer jb(c.isLocal);
        push(jb, constant(int(c.fill), 0.0f));
        jb.setTimedRatio(c.timedRatio);
        EXPECT_FLOAT_EQ(jb.rate(), c.rate) << "fill " << c.fill;
    }
}

TEST(JitterBuffer, PlayOutConsumesAtTheRateAndInterpolates) {
    JitterBuffer fast(false);
    push(fast, ramp(3360 + 3000));
    pull(fast, 480);
    // The exact advance is 487.2 input samples; only whole ones are consumed.
    EXPECT_EQ(fast.stats().consumed, 487); // 480 × 1.015

    JitterBuffer slow(false);
    slow.setTimedRatio(0.5);
    push(slow, ramp(4000));
    const std::vector<float> out = pull(slow, 480);
    EXPECT_EQ(slow.stats().consumed, 240);
    // At rate 0.5, output i lies at input position i / 2, so 301 falls halfway between samples 150
    // and 151. Both outputs checked are past the 144 samples of fade-in.
    EXPECT_FLOAT_EQ(out[301], 150.5f);
    EXPECT_FLOAT_EQ(out[400], 200.0f);
}

// Play-out as it was computed sample by sample (a peek pair and a one-sample skip each): linear
// interpolation at a position that moves on by `rate` per output sample, with the fade-in of a
// fresh start over the first outputs.
std::vector<float> playedSampleBySample(const std::vector<float>& input, float rate, size_t count) {
    std::vector<float> out(count);
    size_t pos = 0;
    float frac = 0;
    // Each output also reads the sample after its position, so the input must reach at least one
    // sample beyond the last position played.
    for (size_t i = 0; i < count; ++i) {
        const float a = input[pos];
        const float b = input[pos + 1];
        out[i] = a + (b - a) * frac;
        frac += rate;
        // A loop and not a single step, because one output can pass two input samples: at rate 1.5
        // a fraction of 0.5 becomes 2.0.
        while (frac >= 1.0f) {
            frac -= 1.0f;
            ++pos;
        }
        if (i < size_t{JitterBuffer::kFadeSamples}) {
            // The results are compared for exact equality, so the form of this expression matters:
            // i / 144 is the same gain mathematically but can round differently. For i = 36 it
            // gives 1 - 108 / 144 = 0.25.
            out[i] *= 1.0f - static_cast<float>(JitterBuffer::kFadeSamples - static_cast<int>(i)) /
                                 static_cast<float>(JitterBuffer::kFadeSamples);
        }
    }
    return out;
}

TEST(JitterBuffer, BlockwisePlayOutMatchesThePlayOutSampleBySample) {
    // Noise, so that every interpolation weight shows; pushed in blocks between pulls of mixed
    // sizes until the ring's storage has wrapped more than once.
    const std::vector<float> input = signal::noise(150'000, 3);
    const int sizes[] = {480, 64, 1024, 1, 441, 256, 2, 960};
    // Rates on both sides of 1 whose float is an even and an odd count of 2^-24 (the play-out
    // computes stretches of even ones apart), the adaptive play-out's among them.
    for (double ratio : {0.5, 0.995, 0.9975, 0.99999, 1.0, 1.0001, 1.0036, 1.0096, 1.015, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        JitterBuffer jb(false);
        jb.setTimedRatio(ratio);
        size_t pushed = 0;
        // The end is clamped to the input, so the last push may be shorter: after 20,000 and 32
        // blocks of 4,000, only 2,000 remain.
        const auto pushUpTo = [&](size_t until) {
            const size_t end = std::min(until, input.size());
            jb.push(input.data() + pushed, static_cast<int>(end - pushed), kStartUs);
            pushed = end;
        };
        pushUpTo(20'000);
        std::vector<float> played;
        // Stops as soon as the last block is pushed, without draining it, so the buffer never runs
        // dry. The fill stays far above the 2,048 or so samples that the largest pull takes at
        // rate 2, and far below the ring's capacity, so no input is dropped and output positions
        // map straight onto the input.
        for (size_t n = 0; pushed < input.size(); ++n) {
            const int size = sizes[n % std::size(sizes)];
            const std::vector<float> out = pull(jb, size);
            played.insert(played.end(), out.begin(), out.end());
            if (jb.fill() < 20'000) {
                pushUpTo(pushed + 4'000);
            }
        }
        ASSERT_GT(jb.stats().consumed, 2 * FloatRing::kCapacity);
        // An underrun would insert silence and start a new fade, after which the comparison below
        // could no longer line up.
        EXPECT_EQ(jb.stats().underruns, 0);
        const std::vector<float> expected = playedSampleBySample(input, static_cast<float>(ratio), played.size());
        for (size_t i = 0; i < played.size(); ++i) {
            ASSERT_EQ(played[i], expected[i]) << "sample " << i;
        }
    }
}

// ---- depth adaptation ----

TEST(JitterBuffer, DepthGrowsWithAGapAndShrinksAfter8CleanSeconds) {
    JitterBuffer jb(false);
    const std::vector<float> block = constant(480, 0.1f);
    int64_t now = kStartUs;
    for (int i = 0; i < 20; ++i, now += 10'000) {
        push(jb, block, now);
    }
    EXPECT_EQ(jb.stats().adaptMs, 70); // 10 ms apart: candidate 36
    // The loop has already moved the time 10 ms past the last push, so 90 ms more makes the gap
    // 100 ms.
    now += 90'000;             // a 100 ms gap
    push(jb, block, now);
    EXPECT_EQ(jb.stats().adaptMs, 180);

    // Each round adds as much as it asks for and counts 480 clean samples. 800 rounds make exactly
    // 384,000, which does not yet suffice; the 801st goes beyond it and lowers the depth by one
    // step of 5 ms.
    for (int i = 1; i <= 801; ++i) {
        now += 10'000;
        push(jb, block, now);
        pull(jb, 480, nullptr, now);
        if (i == 800) {
            EXPECT_EQ(jb.stats().adaptMs, 180); // 384,000 samples is not yet beyond 8 s
        }
    }
    EXPECT_EQ(jb.stats().underruns, 0);
    EXPECT_EQ(jb.stats().adaptMs, 175);
}

TEST(JitterBuffer, DepthNeverDecaysBelowTheReceiveDelay) {
    JitterBuffer jb(false);
    jb.setMinMs(70);
    push(jb, constant(48000 - 1, 0.1f));
    // 900 pulls of 480 are 432,000 samples, well past the point where a depth above the receive
    // delay would have been lowered. The pushes all carry the same time, so no gap raises the
    // depth either.
    for (int i = 0; i < 900; ++i) {
        pull(jb, 480); // adaptMs equals minMs: nothing to lower, the count keeps growing
        push(jb, constant(480, 0.1f), kStartUs);
    }
    EXPECT_EQ(jb.stats().adaptMs, 70);
    EXPECT_GT(jb.stats().stableSamples, 384000);
}

// ---- underrun ----

// A remote buffer playing at rate 1, its start fade done, holding `fill` (at most 3360) samples
// of 1.0; the last push at kStartUs.
JitterBuffer playingWith(int64_t fill) {
    JitterBuffer jb(false);
    jb.setTimedRatio(1.0);
    // The target of 3,360 plus the 480 pulled next: enough to start, to use up the 144 samples of
    // fade-in and to leave 3,360. Hence the upper limit on `fill`, as the skip can only remove
    // samples.
    push(jb, constant(3840, 1.0f));
    pull(jb, 480);
    jb.skip(jb.fill() - fill); // as when the alignment drops samples
    return jb;
}

TEST(JitterBuffer, UnderrunFadesOutWhatIsLeftAndWaitsAgain) {
    JitterBuffer jb = playingWith(100);
    bool played = false;
    const std::vector<float> out = pull(jb, 480, &played);
    EXPECT_TRUE(played);
    // Every output needs a following sample to interpolate towards, so 100 buffered samples give
    // 99 outputs and the last one stays in the buffer. The fade runs from 98 / 99 down to exactly
    // 0 at output 98, so the silence after it joins without a step.
    for (int i = 0; i < 99; ++i) {
        EXPECT_FLOAT_EQ(out[i], float(98 - i) / 99) << i;
    }
    EXPECT_EQ(std::vector<float>(out.begin() + 99, out.end()), constant(381, 0.0f));
    EXPECT_EQ(jb.fill(), 1);
    EXPECT_FALSE(jb.stats().primed);
    EXPECT_EQ(jb.stats().underruns, 1);
    EXPECT_EQ(jb.stats().adaptMs, 90);
}

TEST(JitterBuffer, UnderrunWithOneSampleLeftIsSilent) {
    JitterBuffer jb = playingWith(1);
    bool played = true;
    EXPECT_EQ(pull(jb, 480, &played), constant(480, 0.0f));
    // With no second sample to interpolate towards nothing can play, yet this still counts as an
    // underrun and the sample is kept.
    EXPECT_FALSE(played);
    EXPECT_EQ(jb.fill(), 1);
    EXPECT_EQ(jb.stats().underruns, 1);
}

TEST(JitterBuffer, UnderrunsRaiseTheDepthUpTo250ms) {
    JitterBuffer jb(false);
    // Room for the deepest target, 250 ms or 12,000 samples, plus what the previous underrun left
    // behind.
    std::vector<float> out(13000);
    for (int underrun = 1; underrun <= 10; ++underrun) {
        push(jb, constant(int(jb.targetSamples()), 0.5f));
        // All that is buffered in one pull: short of the two samples of interpolation room.
        jb.pull(out.data(), int(jb.fill()), kStartUs);
        EXPECT_EQ(jb.stats().underruns, underrun);
        // Each underrun adds 20 ms: 90 after the first, 250 after the ninth, and the tenth changes
        // nothing.
        EXPECT_EQ(jb.stats().adaptMs, std::min(70 + 20 * underrun, 250));
    }
}

// ---- concealment ----

struct Concealer {
    float value = 1.0f;
    int produce = 480;
    int calls = 0;
    int operator()(float* out, int capacity) {
        ++calls;
        // Zero and error codes go back unchanged before anything is written, since a negative
        // count would give the fill below an invalid range.
        if (produce < 1) {
            return produce;
        }
        const int n = std::min(produce, capacity);
        std::fill(out, out + n, value);
        return n;
    }
};

// Nearly dry: 360 samples left, short of the 482 that a pull of 480 needs.
JitterBuffer runningDry() {
    return playingWith(360);
}

TEST(JitterBuffer, ThreeLossesAreConcealedSofterEachTimeAndAFourthIsNot) {
    JitterBuffer jb = runningDry();
    Concealer concealer;
    // The wrapper calls this very object, which is why `calls` can be read from it afterwards; the
    // object has to outlive the wrapper's use.
    const ConcealFn conceal = ConcealFn::of(concealer);
    const float gains[] = {0.8f, 0.5f};
    float previous = 1.0f;
    // 360 samples left plus a concealed frame of 480 make 840. The pull plays the 360 and then 120
    // of the new frame, so the gain changes at output 360, and 360 samples remain for the next
    // loss to start from the same position.
    for (int loss = 0; loss < 2; ++loss) {
        const std::vector<float> out = pull(jb, 480, nullptr, kStartUs + 10'000, conceal);
        EXPECT_EQ(out[359], previous);
        EXPECT_FLOAT_EQ(out[360], gains[loss]);
        EXPECT_FLOAT_EQ(out[479], gains[loss]);
        previous = gains[loss];
    }
    const std::vector<float> third = pull(jb, 480, nullptr, kStartUs + 30'000, conceal);
    EXPECT_FLOAT_EQ(third[359], 0.5f);
    EXPECT_FLOAT_EQ(third[360], 0.25f);                          // ramp from 0.25 ...
    // Output 479 is sample 119 of the third frame, whose ramp spans all 480 samples: 0.25 × (1 -
    // 119 / 480) is about 0.188.
    EXPECT_FLOAT_EQ(third[479], 0.25f * (1.0f - 119.0f / 480)); // ... towards 0
    EXPECT_EQ(concealer.calls, 3);
    EXPECT_EQ(jb.stats().underruns, 0);

    // The run of three is used up, so the concealer is not even asked and the pull ends in an
    // underrun. At 40 ms since the last push, the sender's silence is not what stops it.
    pull(jb, 480, nullptr, kStartUs + 40'000, conceal);
    EXPECT_EQ(concealer.calls, 3);
    EXPECT_EQ(jb.stats().underruns, 1);

    push(jb, constant(480, 1.0f), kStartUs + 50'000);
    EXPECT_EQ(jb.stats().concealRun, 0); // a real block starts a new run
}

TEST(JitterBuffer, NoConcealmentOnceTheSenderIsSilentFor120ms) {
    JitterBuffer jb = runningDry();
    Concealer concealer;
    // The limit is exclusive: exactly 120 ms after the last push already counts as silent.
    pull(jb, 480, nullptr, kStartUs + 120'000, ConcealFn::of(concealer));
    EXPECT_EQ(concealer.calls, 0);
    EXPECT_EQ(jb.stats().underruns, 1);
}

TEST(JitterBuffer, ConcealmentThatYieldsNothingEndsTheRun) {
    JitterBuffer jb = runningDry();
    Concealer concealer;
    concealer.produce = -3; // a decoder error
    pull(jb, 480, nullptr, kStartUs + 10'000, ConcealFn::of(concealer));
    // A failed call is not retried within the pull, and it does not count towards the run.
    EXPECT_EQ(concealer.calls, 1);
    EXPECT_EQ(jb.stats().concealRun, 0);
    EXPECT_EQ(jb.stats().underruns, 1);
}

TEST(JitterBuffer, ShortConcealmentFramesRepeatUntilThereIsEnough) {
    JitterBuffer jb = runningDry();
    Concealer concealer;
    // The limit of three calls also holds within a single pull, so short frames cannot keep the
    // render calling the decoder.
    concealer.produce = 40;
    pull(jb, 480, nullptr, kStartUs + 10'000, ConcealFn::of(concealer));
    EXPECT_EQ(concealer.calls, 3); // 360 + 3 × 40 is still short of the 482 needed
    EXPECT_EQ(jb.stats().underruns, 1);
}

// ---- inserted silence ----

TEST(JitterBuffer, PadSilenceInsertsZerosUpToTheRingLimit) {
    JitterBuffer jb(false);
    // The length is in microseconds: 10,000 µs are 480 samples.
    jb.padSilence(10'000);
    EXPECT_EQ(jb.fill(), 480);

    JitterBuffer nearlyFull(false);
    push(nearlyFull, constant(47990, 0.0f));
    nearlyFull.padSilence(10'000);
    // Only 9 of the 480 zeros fit. The padding stops one sample below the ring's capacity, so it
    // never pushes out audio already queued.
    EXPECT_EQ(nearlyFull.fill(), 47999);
    nearlyFull.padSilence(10'000);
    EXPECT_EQ(nearlyFull.fill(), 47999);
}

// The fade-in after inserted silence shapes the audio that follows the silence, not the audio
// already queued before it.
TEST(JitterBuffer, AudioAfterInsertedSilenceFadesInAndAudioBeforeItStaysWhole) {
    JitterBuffer jb(false);
    jb.setTimedRatio(1.0);
    push(jb, constant(3840, 1.0f));
    pull(jb, 480);
    pull(jb, 480); // playing, the start fade long done

    // The 2,880 samples still queued are followed by 480 zeros. The fade is held back until those
    // have played, as starting it at once would dip the queued audio.
    jb.padSilence(10'000);
    push(jb, constant(960, 1.0f), kStartUs + 10'000);

    std::vector<float> out;
    // Eight pulls give 3,840 outputs of the 4,320 samples buffered. The 480 left over keep the
    // last pull clear of an underrun, whose fade-out would spoil the check on the final sample.
    for (int i = 0; i < 8; ++i) {
        const std::vector<float> block = pull(jb, 480, nullptr, kStartUs + 10'000);
        out.insert(out.end(), block.begin(), block.end());
    }
    // 2880 queued samples, 480 of silence, then the new audio.
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 2880), constant(2880, 1.0f));
    EXPECT_EQ(std::vector<float>(out.begin() + 2880, out.begin() + 3360), constant(480, 0.0f));
    for (int i = 0; i < 144; ++i) {
        EXPECT_NEAR(out[size_t(3360 + i)], float(i) / 144, 1e-6) << i;
    }
    EXPECT_EQ(out[3360 + 144], 1.0f);
    EXPECT_EQ(out.back(), 1.0f);
}

} // namespace
} // namespace quillon
