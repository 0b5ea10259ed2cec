#include "audio/system_audio_capture.h"
#include "audio/audio_format.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/pulse_audio_output.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_system_audio_source.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/pulse_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <numbers>
#include <sstream>
#include <thread>
#include <utility>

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

    // A fresh second of captured audio, once it `fits` (or after 10 s).
    std::vector<float> secondWhere(const std::function<bool(const std::vector<float>&)>& fits)
    {
        std::vector<float> second;
        eventually([&] {
            if (captured.size() < kSecond)
                return false;
            const auto all = captured.take();
            second.assign(all.end() - kSecond, all.end());
            return fits(second);
        });
        return second;
    }

    // A fresh second whose tone at `hz` satisfies `loud` (or after 10 s).
    std::vector<float> secondWhere(double hz, const std::function<bool(double)>& loud)
    {
        return secondWhere([&](const std::vector<float>& second) { return loud(toneAmplitude(second, hz)); });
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

    // A player of the test's server, into `sink`.
    std::unique_ptr<test::TonePlayer> play(double hz, const std::string& sink)
    {
        return std::make_unique<test::TonePlayer>(hz, 0.25f, sink, std::vector<std::string> {},
                                                  std::vector<std::string> { "PULSE_SERVER=" + server.address() });
    }

    // Indexes of the sink inputs, in the server's order.
    std::vector<std::string> inputs() const
    {
        std::vector<std::string> indexes;
        for (const auto& row : rows("sink-inputs"))
            indexes.push_back(row.first);
        return indexes;
    }

    // Moves a sink input to `sink` and waits until the server lists it there for a while.
    // PipeWire now and then loses a move that meets its own relinking of a stream that has just
    // started, and puts the input back: it is moved once more then. Its session manager relinks,
    // which takes seconds on a busy machine.
    bool move(const std::string& input, const std::string& sink)
    {
        const auto sinks = rows("sinks");
        const auto target = std::find_if(sinks.begin(), sinks.end(), [&](const auto& row) { return row.second == sink; });
        if (target == sinks.end())
            return false;
        const auto there = [&] {
            const auto all = rows("sink-inputs");
            return std::find(all.begin(), all.end(), std::make_pair(input, target->first)) != all.end();
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (server.pactl("move-sink-input " + input + " " + sink) && eventually(there, 5s)) {
                std::this_thread::sleep_for(500ms);
                if (there())
                    return true;
            }
        }
        return false;
    }

    // The first two columns of `pactl list short <what>`.
    std::vector<std::pair<std::string, std::string>> rows(const std::string& what) const
    {
        std::vector<std::pair<std::string, std::string>> rows;
        std::istringstream lines(server.pactl("list short " + what).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream columns(line);
            std::string first, second;
            if (std::getline(columns, first, '\t') && std::getline(columns, second, '\t'))
                rows.emplace_back(first, second);
        }
        return rows;
    }

    bool silentAt(double hz) { return toneAmplitude(quietSecond(hz), hz) < 0.002; }
    bool heardAt(double hz)
    {
        return toneAmplitude(rig.secondWhere(hz, [](double amplitude) { return amplitude > 0.2; }), hz) > 0.2;
    }
    // A second in which the tone at `hz` is not heard (or the last one tried).
    std::vector<float> quietSecond(double hz)
    {
        return rig.secondWhere(hz, [](double amplitude) { return amplitude < 0.002; });
    }

    CaptureRig rig;
};

TEST_F(SystemAudioCapturePrivate, FollowsInputsAndTheDefaultSink)
{
    ASSERT_EQ(rig.start(), std::nullopt);

    const auto onSecond = play(700, "second");
    ASSERT_TRUE(onSecond->started());
    ASSERT_TRUE(eventually([&] { return !inputs().empty(); }));
    EXPECT_TRUE(silentAt(700)) << "a sink that is not the default was captured";

    ASSERT_TRUE(server.pactl("set-default-sink second"));
    EXPECT_TRUE(heardAt(700)) << "the capture did not follow the new default sink";

    ASSERT_TRUE(move(inputs().front(), "first"));
    EXPECT_TRUE(silentAt(700)) << "an input that moved away is still captured";

    {
        const auto arriving = play(1000, "second");
        EXPECT_TRUE(heardAt(1000)) << "a new input was not captured";
    }
    EXPECT_TRUE(silentAt(1000)) << "an input that went away is still heard";
}

// A sound server need not end the capture of a program that moves, nor tell of the move.
TEST_F(SystemAudioCapturePrivate, AProgramMovedToAnotherOutputIsNoLongerCapturedUntilItComesBack)
{
    ASSERT_EQ(rig.start(), std::nullopt);
    const auto moving = play(700, "first");
    ASSERT_TRUE(moving->started());
    ASSERT_TRUE(eventually([&] { return inputs().size() == 1; }));
    const std::string input = inputs().front();
    const auto staying = play(1000, "first");
    ASSERT_TRUE(staying->started());
    ASSERT_TRUE(heardAt(700) && heardAt(1000));

    ASSERT_TRUE(move(input, "second"));
    EXPECT_TRUE(silentAt(700)) << "a program moved to another output is still captured";
    // Relinking may leave a hole for a moment; once over, the one that stayed is heard as it plays.
    const auto atLevel = [](double amplitude) { return std::abs(amplitude - 0.25) < 0.02; };
    auto second = rig.secondWhere(1000, atLevel);
    EXPECT_NEAR(toneAmplitude(second, 1000), 0.25, 0.02) << "never a second with the staying program at its level";
    EXPECT_LT(toneAmplitude(second, 700), 0.002);

    ASSERT_TRUE(move(input, "first"));
    EXPECT_TRUE(heardAt(700)) << "a program moved back is not captured";
    // Captured twice it would play at twice its level. Relinking may leave either with a hole for
    // a moment: judge a second where both played unbroken.
    second = rig.secondWhere([&](const std::vector<float>& samples) {
        return atLevel(toneAmplitude(samples, 700)) && atLevel(toneAmplitude(samples, 1000));
    });
    EXPECT_NEAR(toneAmplitude(second, 700), 0.25, 0.02) << "a program moved back is not heard once, as it plays";
    EXPECT_NEAR(toneAmplitude(second, 1000), 0.25, 0.02);
}

TEST_F(SystemAudioCapturePrivate, EndsThroughOnStoppedWhenTheServerGoes)
{
    ASSERT_EQ(rig.start(), std::nullopt);
    const auto tone = play(1000, "first");
    heardAt(1000);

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
