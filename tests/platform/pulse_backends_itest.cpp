/*
 * Runs the Pulse output, microphone, system capture and device list against live servers.
 * PulseBackends uses the shared server and checks the sound itself, by recording a sink's monitor
 * or by playing a tone for the microphone. PrivatePulse has a server of its own, since its tests
 * add and remove sinks, crash the server or freeze it. In both fixtures the backends are locals of
 * the tests, so they close their streams before the context is destroyed. Counters changed by
 * callbacks are atomic, and the tests poll them with eventually().
 */
#include "platform/linux/pulse_audio_devices.h"
#include "platform/linux/pulse_audio_output.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_mic_source.h"
#include "platform/linux/pulse_system_audio_source.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/pulse_test_tools.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace quillon {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::toneAmplitude;

constexpr size_t kSecond = 48000;

std::string threadName()
{
    // Linux limits thread names to 16 bytes including the final zero, so this buffer fits every
    // name.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

std::vector<float> lastSecond(const std::vector<float>& samples)
{
    // Too short a recording gives an empty vector, which callers notice by its size or by the
    // missing tone.
    if (samples.size() < kSecond)
        return {};
    return std::vector<float>(samples.end() - kSecond, samples.end());
}

class PulseBackends : public test::SharedPulseTest {
protected:
    ThreadSerialQueue main { "main", QueuePriority::userInteractive };
    PulseContext pulse;
};

TEST_F(PulseBackends, OutputPlaysTheMonoRenderOnBothChannelsOfItsSink)
{
    // The recorder starts first and the tone runs for 1.5 s, so that the last second of the
    // recording can be mostly tone even if the stream starts slowly.
    test::Recorder monitor(sink + ".monitor");
    PulseAudioOutput output(pulse, test::sineRender(440, 0.3f), main, [] {});
    ASSERT_TRUE(output.start(sink));
    std::this_thread::sleep_for(1500ms);
    output.stop();
    const auto recorded = monitor.finish();

    const auto left = lastSecond(test::channel(recorded, 2, 0));
    const auto right = lastSecond(test::channel(recorded, 2, 1));
    ASSERT_EQ(left.size(), kSecond) << "the monitor recorded too little";
    // The end of the recording may be after the tone: look at the first half of its last second.
    const std::vector<float> unbroken = test::longestUnbroken(std::vector<float>(left.begin(), left.begin() + kSecond / 2));
    ASSERT_GE(unbroken.size(), 12000u) << "the tone never played a quarter of a second unbroken";
    // 12000 samples are a quarter of a second, exactly 110 cycles of 440 Hz, so no partial cycle
    // distorts the amplitude.
    EXPECT_NEAR(toneAmplitude(std::vector<float>(unbroken.begin(), unbroken.begin() + 12000), 440), 0.3, 0.03);
    // Exact equality is meant: both channels carry the same mono samples, so even a gap must show
    // up in both.
    EXPECT_EQ(left, right);
}

TEST_F(PulseBackends, MicRecordsTheDefaultSourceOnItsOwnThread)
{
    test::TonePlayer tone(1000, 0.3f, sink);
    ASSERT_TRUE(tone.started());
    PulseMicSource mic(pulse);
    test::SampleSink recorded;
    // The blocks arrive on the microphone's thread while the test's thread reads the names at the
    // end, so both sides take this mutex.
    std::mutex namesMutex;
    std::set<std::string> threadNames;
    ASSERT_TRUE(mic.start([&](std::vector<float> block) {
        {
            std::lock_guard lock(namesMutex);
            threadNames.insert(threadName());
        }
        recorded.append(block);
    }));
    EXPECT_TRUE(mic.start([](std::vector<float>) {})); // already running

    std::vector<float> heard;
    ASSERT_TRUE(eventually([&] {
        // Until a full second has arrived there is nothing to measure. The tone may start later
        // than the recording, so the check is repeated on newer samples until it is loud enough.
        if (recorded.size() < kSecond)
            return false;
        heard = lastSecond(recorded.take());
        return toneAmplitude(heard, 1000) > 0.2;
    })) << "the tone never reached the microphone stream; last amplitude " << toneAmplitude(heard, 1000);
    // The source's two channels mixed to their mean, on every server (keeping their power instead
    // would read 0.42). Judged by the peak, which a fragment lost on a busy machine cannot lower.
    const auto peak = std::ranges::max(heard, {}, [](float sample) { return std::abs(sample); });
    // max() compares by absolute value but returns the sample itself, which may be negative, hence
    // the second abs(). At 48000 samples a second a 1000 Hz cycle has 48 samples, so one lies
    // within 3.75 degrees of the peak and reads at least 0.299.
    EXPECT_NEAR(std::abs(peak), 0.3, 0.01);
    mic.stop();
    // The size is taken after stop() has returned, so a block delivered later would make the two
    // sizes differ.
    const size_t after = recorded.size();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(recorded.size(), after) << "blocks after stop";
    std::lock_guard lock(namesMutex);
    EXPECT_EQ(threadNames, std::set<std::string> { "quillon.mic" });
}

TEST_F(PulseBackends, BackendsCloseTheirStreamsBeforeTheContextGoes)
{
    ThreadSerialQueue delivery("delivery", QueuePriority::userInteractive);
    auto output = std::make_unique<PulseAudioOutput>(pulse, test::sineRender(440, 0.1f), main, [] {});
    auto mic = std::make_unique<PulseMicSource>(pulse);
    auto system = std::make_unique<PulseSystemAudioSource>(pulse, delivery, SystemAudioSource::Handlers {});
    ASSERT_EQ(test::startAndWait(*system), std::nullopt);
    ASSERT_TRUE(output->start(""));
    ASSERT_TRUE(mic->start([](std::vector<float>) {}));
    {
        // The stream count is read under the context's lock. The inner block releases it before
        // the backends are destroyed, so their destructors do not run while this thread holds it.
        PulseContext::Lock lock(pulse);
        EXPECT_GE(pulse.openStreams(), 2);
    }
    output.reset();
    mic.reset();
    system.reset();
    PulseContext::Lock lock(pulse);
    EXPECT_EQ(pulse.openStreams(), 0);
}

// Tests against a server of their own, which they reshape or stop.
class PrivatePulse : public test::PrivatePulseTest {
protected:
    PrivatePulse() : PrivatePulseTest({ "first" }) {}

    ThreadSerialQueue main { "main", QueuePriority::userInteractive };
    // The short limit keeps the tests brief in which the server no longer answers: it bounds how
    // long a call waits for a reply.
    PulseContext pulse { 1s };
};

TEST_F(PrivatePulse, DevicesAndOutputsReportChanges)
{
    PulseAudioDevices devices(pulse);
    std::atomic<int> deviceChanges { 0 }, followerChanges { 0 }, pinnedChanges { 0 };
    // The token keeps the subscription alive until the end of the test and is destroyed before
    // devices.
    const auto token = devices.subscribe(main, [&] { ++deviceChanges; });
    // pactl prints the index of the loaded module, which is needed below to unload this very sink.
    const auto module = server.pactl("load-module module-null-sink sink_name=second rate=48000");
    ASSERT_TRUE(module.has_value());
    ASSERT_TRUE(eventually([&] { return deviceChanges > 0; })) << "no change for a new sink";
    EXPECT_EQ(devices.deviceList().value_or(std::vector<AudioDeviceId>()).size(), 2u);

    // An empty name follows the default sink, while a given name stays with that sink. Changing
    // the default must therefore reach the follower, and removing the second sink must reach the
    // pinned output.
    PulseAudioOutput follower(pulse, test::sineRender(440, 0.1f), main, [&] { ++followerChanges; });
    PulseAudioOutput pinned(pulse, test::sineRender(440, 0.1f), main, [&] { ++pinnedChanges; });
    ASSERT_TRUE(follower.start(""));
    ASSERT_TRUE(pinned.start("second"));

    // Set back to zero so that the notice for the new sink does not pass for one about the new
    // default.
    deviceChanges = 0;
    ASSERT_TRUE(server.pactl("set-default-sink second"));
    EXPECT_TRUE(eventually([&] { return deviceChanges > 0; })) << "no change for a new default";
    EXPECT_TRUE(eventually([&] { return followerChanges > 0; })) << "the default's stream did not move";

    deviceChanges = 0;
    ASSERT_TRUE(server.pactl("unload-module " + *module));
    EXPECT_TRUE(eventually([&] { return deviceChanges > 0; })) << "no change for a removed sink";
    EXPECT_TRUE(eventually([&] { return pinnedChanges > 0; })) << "the removed sink's stream said nothing";
    EXPECT_TRUE(pinned.start("second")); // plays again, on what is left
    EXPECT_EQ(devices.deviceList().value_or(std::vector<AudioDeviceId>()).size(), 1u);
}

TEST_F(PrivatePulse, OutputsPlayOnTheirDeviceElseOnTheDefault)
{
    ASSERT_TRUE(server.pactl("load-module module-null-sink sink_name=second rate=48000"));
    PulseAudioOutput pinned(pulse, test::sineRender(440, 0.1f), main, [] {});
    PulseAudioOutput unknown(pulse, test::sineRender(440, 0.1f), main, [] {});
    ASSERT_TRUE(pinned.start("second"));
    EXPECT_TRUE(pinned.start("second")); // already playing
    ASSERT_TRUE(unknown.start("no_such_sink"));

    // Sink names of all playback streams, from the server's own listing.
    std::map<std::string, std::string> sinkNames; // index -> name
    // A multiset keeps duplicates: if the repeated start() had opened another stream, the result
    // would be first, second, second and the comparison would fail.
    std::multiset<std::string> playingOn;
    std::istringstream sinks(server.pactl("list short sinks").value_or(""));
    // Only the leading columns matter. getline() swallows the rest of the row, so the next round
    // begins at the next index.
    for (std::string index, name, rest; sinks >> index >> name && std::getline(sinks, rest);)
        sinkNames[index] = name;
    std::istringstream inputs(server.pactl("list short sink-inputs").value_or(""));
    // An index without a known sink yields an empty name, which also makes the comparison fail.
    for (std::string index, sinkIndex, rest; inputs >> index >> sinkIndex && std::getline(inputs, rest);)
        playingOn.insert(sinkNames[sinkIndex]);
    EXPECT_EQ(playingOn, (std::multiset<std::string> { "first", "second" }));
}

TEST_F(PrivatePulse, ABackendSurvivesTheServerGoingAway)
{
    ThreadSerialQueue delivery("delivery", QueuePriority::userInteractive);
    PulseAudioDevices devices(pulse);
    std::atomic<int> outputChanges { 0 }, deviceChanges { 0 };
    // A promise takes one value and throws on a second, so the capture must report its end just
    // once.
    std::promise<std::string> stopped;
    auto system = std::make_unique<PulseSystemAudioSource>(
        pulse, delivery,
        SystemAudioSource::Handlers { [](const CapturedAudio&) {}, [&](const std::string& error) { stopped.set_value(error); } });
    auto output = std::make_unique<PulseAudioOutput>(pulse, test::sineRender(440, 0.1f), main, [&] { ++outputChanges; });
    auto mic = std::make_unique<PulseMicSource>(pulse);
    const auto token = devices.subscribe(main, [&] { ++deviceChanges; });
    ASSERT_EQ(test::startAndWait(*system), std::nullopt);
    ASSERT_TRUE(output->start(""));
    ASSERT_TRUE(mic->start([](std::vector<float>) {}));

    // All three backends are running and the device list is subscribed by now, so the loss of the
    // server hits each of them in use.
    server.crash();

    auto ended = stopped.get_future();
    ASSERT_EQ(ended.wait_for(10s), std::future_status::ready) << "the capture never ended";
    EXPECT_FALSE(ended.get().empty());
    EXPECT_TRUE(eventually([&] { return outputChanges > 0 && deviceChanges > 0; }));

    // Nothing works any more, and nothing waits for long.
    const auto before = std::chrono::steady_clock::now();
    // The old backends, new ones on the same context and the device queries must all fail by their
    // return values. The single time limit below covers them together, so none may hang.
    EXPECT_FALSE(output->start(""));
    EXPECT_FALSE(PulseMicSource(pulse).start([](std::vector<float>) {}));
    EXPECT_EQ(devices.deviceList(), std::nullopt);
    EXPECT_EQ(devices.defaultOutputDevice(), std::nullopt);
    PulseSystemAudioSource again(pulse, delivery, SystemAudioSource::Handlers {});
    const auto answer = test::startAndWait(again);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->empty());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);

    output.reset();
    mic.reset();
    system.reset();
    PulseContext::Lock lock(pulse);
    // Streams whose server has died still have to be released by their backends, or the count
    // would stay above zero.
    EXPECT_EQ(pulse.openStreams(), 0);
}

TEST_F(PrivatePulse, WaitsEndWhenTheServerHangs)
{
    PulseAudioDevices devices(pulse);
    // The connection has to exist before the freeze, so that the calls below wait for replies on
    // it and not for a first connection.
    ASSERT_TRUE(devices.deviceList().has_value()); // connected
    // A stopped process keeps its socket open, so no disconnection is reported and only the
    // context's own time limit can end a wait.
    server.signal(SIGSTOP);

    const auto before = std::chrono::steady_clock::now();
    PulseAudioOutput output(pulse, test::sineRender(440, 0.1f), main, [] {});
    EXPECT_FALSE(output.start(""));
    EXPECT_EQ(devices.deviceList(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s); // two waits of 1 s each

    // The server resumes before output and devices are destroyed at the end of the test, so
    // whatever they still ask of it can be answered.
    server.signal(SIGCONT);
}

} // namespace
} // namespace quillon
