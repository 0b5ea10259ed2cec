#include "audio/system_audio_capture.h"
#include "audio/audio_format.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/pulse_audio_output.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_system_audio_source.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/pulse_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <numbers>

namespace quillon {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::toneAmplitude;

constexpr size_t kSecond = AudioFormat::kSampleRate;

// The system capture over a real server, collecting what it delivers.
class CaptureRig {
public:
    CaptureRig()
    {
        capture.setOnSamples([this](std::vector<float> samples) { captured.append(samples); });
        capture.setOnStopped([this](std::optional<std::string> error) { stopped.set_value(error.value_or("")); });
    }

    std::optional<std::string> start()
    {
        std::promise<std::optional<std::string>> answer;
        capture.start([&](std::optional<std::string> error) { answer.set_value(std::move(error)); });
        return answer.get_future().get();
    }

    // A fresh second of captured audio, once its tone at `hz` satisfies `loud` (or after 10 s).
    std::vector<float> secondWhere(double hz, const std::function<bool(double)>& loud)
    {
        std::vector<float> second;
        eventually([&] {
            if (captured.size() < kSecond)
                return false;
            const auto all = captured.take();
            second.assign(all.end() - kSecond, all.end());
            return loud(toneAmplitude(second, hz));
        });
        return second;
    }

    // The second that follows.
    std::vector<float> nextSecond()
    {
        captured.take();
        if (!captured.waitFor(kSecond))
            return {};
        auto all = captured.take();
        all.resize(kSecond);
        return all;
    }

    ThreadSerialQueue main { "main", QueuePriority::userInteractive };
    LinuxDispatch dispatch { main };
    PulseContext pulse { 2s };
    test::SampleSink captured;
    std::promise<std::string> stopped;
    SystemAudioCapture capture { PulseSystemAudioSource::factory(pulse), dispatch };
};

using SystemAudioCaptureItest = test::SharedPulseTest;

TEST_F(SystemAudioCaptureItest, CapturesAnotherProgramAtItsFrequencyAndLevel)
{
    CaptureRig rig;
    ASSERT_EQ(rig.start(), std::nullopt);
    test::TonePlayer tone(1000, 0.4f, sink);
    ASSERT_TRUE(tone.started());

    // A busy machine may drop a few milliseconds now and then: judge a second without a drop.
    const auto second = rig.secondWhere(1000, [](double amplitude) { return std::abs(amplitude - 0.4) < 0.02; });
    EXPECT_NEAR(toneAmplitude(second, 1000), 0.4, 0.02) << "never a second at the tone's level";
    EXPECT_LT(toneAmplitude(second, 990), 0.01); // the right pitch, not a neighbour
    EXPECT_NEAR(test::rms(second), 0.4 / std::numbers::sqrt2, 0.02);
}

TEST_F(SystemAudioCaptureItest, LeavesOutOurOwnPlaybackThatTheSinkPlays)
{
    CaptureRig rig;
    ASSERT_EQ(rig.start(), std::nullopt);
    test::Recorder monitor(sink + ".monitor"); // the whole sink, for comparison
    PulseAudioOutput ours(rig.pulse, test::sineRender(440, 0.25f), rig.main, [] {});
    ASSERT_TRUE(ours.start(sink));
    // Another process whose stream carries our mark counts as ours too...
    test::TonePlayer marked(660, 0.25f, sink, { std::string(PulseContext::kOwnStreamProperty) + "=1" });
    // ...and one without it is captured.
    test::TonePlayer other(1000, 0.25f, sink);
    ASSERT_TRUE(marked.started() && other.started());

    const auto second = rig.secondWhere(1000, [](double amplitude) { return std::abs(amplitude - 0.25) < 0.02; });
    const auto recorded = monitor.finish(); // all three still play
    ASSERT_GE(recorded.size(), 2 * kSecond);
    const auto left = test::channel(recorded, 2, 0);
    const std::vector<float> played(left.end() - kSecond / 2, left.end());

    for (double hz : { 440.0, 660.0, 1000.0 })
        EXPECT_NEAR(toneAmplitude(played, hz), 0.25, 0.03) << "the sink plays " << hz << " Hz";
    EXPECT_NEAR(toneAmplitude(second, 1000), 0.25, 0.02);
    EXPECT_LT(toneAmplitude(second, 440), 0.002) << "our own output was captured";
    EXPECT_LT(toneAmplitude(second, 660), 0.002) << "a stream marked as ours was captured";
}

TEST_F(SystemAudioCaptureItest, AProgramThatStallsDoesNotHoldUpTheOthers)
{
    CaptureRig rig;
    ASSERT_EQ(rig.start(), std::nullopt);
    test::TonePlayer stalling(700, 0.25f, sink);
    test::TonePlayer steady(1000, 0.25f, sink);
    ASSERT_TRUE(stalling.started() && steady.started());
    rig.secondWhere(700, [](double amplitude) { return amplitude > 0.2; });

    stalling.signal(SIGSTOP);
    rig.secondWhere(700, [](double amplitude) { return amplitude < 0.002; });
    const auto second = rig.nextSecond();
    stalling.signal(SIGCONT);
    // Without a hold-up: a hole of 50 ms would cost 5 % of the amplitude.
    EXPECT_NEAR(toneAmplitude(second, 1000), 0.25, 0.01);
    EXPECT_LT(toneAmplitude(second, 700), 0.002);
}

TEST_F(SystemAudioCaptureItest, DeliversSilenceWhileNothingPlays)
{
    CaptureRig rig;
    ASSERT_EQ(rig.start(), std::nullopt);
    ASSERT_TRUE(rig.captured.waitFor(kSecond / 2)) << "no blocks while the desktop is silent";
    EXPECT_EQ(test::rms(rig.captured.take()), 0.0);
}

// Against a server of the test's own, which it reshapes and stops.
class SystemAudioCapturePrivate : public test::PrivatePulseTest {
protected:
    SystemAudioCapturePrivate() : PrivatePulseTest({ "first", "second" }) {}
};

TEST_F(SystemAudioCapturePrivate, FollowsInputsAndTheDefaultSink)
{
    const std::vector<std::string> players = { "PULSE_SERVER=" + server.address() };
    CaptureRig rig;
    ASSERT_EQ(rig.start(), std::nullopt);
    const auto silentAt = [&](double hz) {
        return toneAmplitude(rig.secondWhere(hz, [](double amplitude) { return amplitude < 0.002; }), hz) < 0.002;
    };
    const auto heardAt = [&](double hz) {
        return toneAmplitude(rig.secondWhere(hz, [](double amplitude) { return amplitude > 0.2; }), hz) > 0.2;
    };

    test::TonePlayer onSecond(700, 0.25f, "second", {}, players);
    ASSERT_TRUE(onSecond.started());
    ASSERT_TRUE(eventually([&] { return server.pactl("list short sink-inputs").value_or("") != ""; }));
    EXPECT_TRUE(silentAt(700)) << "a sink that is not the default was captured";

    ASSERT_TRUE(server.pactl("set-default-sink second"));
    EXPECT_TRUE(heardAt(700)) << "the capture did not follow the new default sink";

    const std::string inputs = server.pactl("list short sink-inputs").value_or("");
    ASSERT_TRUE(server.pactl("move-sink-input " + inputs.substr(0, inputs.find('\t')) + " first"));
    EXPECT_TRUE(silentAt(700)) << "an input that moved away is still captured";

    {
        test::TonePlayer arriving(1000, 0.25f, "second", {}, players);
        EXPECT_TRUE(heardAt(1000)) << "a new input was not captured";
    }
    EXPECT_TRUE(silentAt(1000)) << "an input that went away is still heard";
}

TEST_F(SystemAudioCapturePrivate, EndsThroughOnStoppedWhenTheServerGoes)
{
    CaptureRig rig;
    ASSERT_EQ(rig.start(), std::nullopt);
    test::TonePlayer tone(1000, 0.25f, "first", {}, { "PULSE_SERVER=" + server.address() });
    rig.secondWhere(1000, [](double amplitude) { return amplitude > 0.2; });

    server.crash();
    auto stopped = rig.stopped.get_future();
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready) << "the end of the capture was not reported";
    EXPECT_FALSE(stopped.get().empty());

    // A new start fails with a reason, at once.
    const auto error = rig.start();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
    rig.capture.stop();
}

} // namespace
} // namespace quillon
