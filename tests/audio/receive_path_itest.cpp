#include "audio/audio_format.h"
#include "audio/bus_manager.h"
#include "audio/mac_receiver.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/pulse_audio_devices.h"
#include "platform/linux/pulse_audio_output.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/memory_settings_store.h"
#include "support/opus_tone.h"
#include "support/pulse_test_tools.h"
#include "support/simulated_phone.h"
#include "support/test_signals.h"
#include "wire/udp_endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <thread>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr const char* kDesktop = "127.0.0.40";
constexpr const char* kPhone = "127.0.0.41";
constexpr double kToneHz = 440;
constexpr float kToneAmplitude = 0.5f;
constexpr int kFrames = 300; // 3 s of 10 ms frames
constexpr int kRate = AudioFormat::kSampleRate;

// One phone datagram on its way: sent at its frame's 10 ms slot plus a random delay of 0 to 30 ms
// (so later frames often overtake earlier ones), or lost.
struct Flight {
    uint32_t seq;
    std::chrono::microseconds sendAt; // from the stream's start
};

struct Network {
    std::vector<Flight> flights; // in sending order
    int lost = 0;
    int overtaken = 0; // arrive after a newer frame: the receiver drops them as late
    uint32_t longestHole = 0; // most frames missing between two frames the receiver takes
};

Network simulateNetwork(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> delayUs(0, 30'000);
    Network net;
    for (int i = 0; i < kFrames; ++i) {
        const bool lose = chance(random) < 0.05;
        const auto delay = std::chrono::microseconds(delayUs(random));
        if (lose)
            ++net.lost;
        else
            net.flights.push_back({ uint32_t(i), std::chrono::microseconds(i * 10'000) + delay });
    }
    std::stable_sort(net.flights.begin(), net.flights.end(),
                     [](const Flight& a, const Flight& b) { return a.sendAt < b.sendAt; });
    // What the receiver's sequence tracking makes of that order.
    std::optional<uint32_t> newest;
    for (const Flight& flight : net.flights) {
        if (newest && flight.seq < *newest) {
            ++net.overtaken;
            continue;
        }
        net.longestHole = std::max(net.longestHole, newest ? flight.seq - *newest - 1 : flight.seq);
        newest = flight.seq;
    }
    return net;
}

// The longest run of samples below -40 dBFS.
size_t longestSilence(std::span<const float> samples)
{
    size_t longest = 0, run = 0;
    for (float sample : samples) {
        run = std::abs(sample) < 0.01f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// What the null sink's monitor heard of one run.
struct Playback {
    double seconds = 0;   // from the tone's first to its last audible sample
    double frequency = 0; // dominant, 400 to 480 Hz
    double level = 0;     // rms against the sent tone's
    size_t silence = 0;   // longest run of samples below -40 dBFS
    int underruns = 0;    // of the phone's jitter buffer while the phone was still sending
    std::chrono::microseconds lateness {}; // of the simulated network against its schedule
};

class ReceivePathItest : public test::SharedPulseTest {
protected:
    // A phone streams the tone in the timed form over the simulated link into the receive mixer
    // (through a real endpoint, as datagrams arrive); a bus plays the mix on the null sink, whose
    // monitor is recorded. Everything is built afresh for every run.
    void play(const Network& net, Playback& result)
    {
        ThreadSerialQueue main("main", QueuePriority::userInteractive);
        LinuxDispatch dispatch(main);
        SystemClock clock;
        MacReceiver receiver(clock);
        receiver.setEcoAudio(true);
        receiver.accept(kPhone, "Phone", "");

        PulseContext pulse;
        PulseAudioDevices devices(pulse);
        test::MemorySettingsStore settings;
        settings.setText("eco_flags", "audio_v2");
        BusManager buses(receiver, PulseAudioOutput::factory(pulse), devices, dispatch, settings);

        auto endpoint = std::make_shared<UDPEndpoint>(kDesktop);
        ASSERT_TRUE(endpoint->start(8765));
        endpoint->setOnPacket([&receiver](std::span<const uint8_t> bytes, const std::string& host, uint16_t) {
            receiver.handleAudio(bytes, host);
        });
        test::SimulatedPhone phone(kPhone);

        std::vector<std::vector<uint8_t>> datagrams;
        test::OpusTone tone(kToneHz, kToneAmplitude);
        for (int i = 0; i < kFrames; ++i)
            datagrams.push_back(test::timedDatagram(7, uint32_t(i), tone.nextPacket()));

        test::Recorder recording(sink + ".monitor");
        buses.ensure("", {});
        buses.sync();

        const auto start = Steady::now();
        std::thread network([&] {
            for (const Flight& flight : net.flights) {
                std::this_thread::sleep_until(start + flight.sendAt);
                const auto late = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - start) - flight.sendAt;
                result.lateness = std::max(result.lateness, late);
                phone.sendRaw(datagrams[flight.seq], kDesktop, endpoint->port());
            }
        });
        network.join();
        const auto peers = receiver.snapshot(); // before the buffer drains at the stream's end
        ASSERT_EQ(peers.size(), 1u);
        result.underruns = peers[0].underruns;
        std::this_thread::sleep_for(500ms); // the buffers' tail reaches the monitor
        const std::vector<float> mono = test::channel(recording.finish(), 2, 0);
        endpoint->stop();

        // The stretch where the tone plays, without its first and last 100 ms (fade-in, the last
        // frames' concealment).
        const auto loud = [](float sample) { return std::abs(sample) > 0.05f; };
        const auto first = std::find_if(mono.begin(), mono.end(), loud);
        const auto last = std::find_if(mono.rbegin(), mono.rend(), loud).base();
        ASSERT_GT(last - first, 2 * kRate) << "the tone played for less than 2 s";
        const std::span<const float> steady(first + kRate / 10, last - kRate / 10);
        result.seconds = double(last - first) / kRate;
        result.frequency = signal::dominantFrequency(steady, 400, 480);
        result.level = signal::rms(steady) / (kToneAmplitude / std::sqrt(2.0));
        result.silence = longestSilence(steady);
    }
};

// The bound on gaps: the receiver conceals a hole of up to three frames when the next frame
// arrives (and drops frames that arrive after a newer one), so with no hole longer than three
// frames every 10 ms slot is filled, with audio or concealment, and the decoder's concealment
// only fades a little. The jitter buffer starts 70 ms deep against delays of at most 30 ms, so it
// never runs dry; were it to, it would fade out and stay silent until it is at least 40 ms deep
// again. Any silence of 10 ms or more is therefore a fault.
//
// Our playback keeps only 30 ms queued at the server, so a machine under heavy load can starve it
// (or oversleep the simulated network) and leave a gap that is none of the receive path's doing:
// a run with a gap is repeated, at most three runs in all. A fault of ours gaps every run.
TEST_F(ReceivePathItest, AJitteryLossyPhoneStreamPlaysAsASteadyTone)
{
    const Network net = simulateNetwork(20240611);
    ASSERT_LE(net.longestHole, 3u) << "the seed must leave only holes that concealment covers";
    constexpr size_t kGap = kRate / 100;

    Playback run;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        run = {};
        ASSERT_NO_FATAL_FAILURE(play(net, run));
        std::cout << "[ measured ] run " << attempt << ": " << net.lost << " lost and " << net.overtaken
                  << " overtaken of " << kFrames << " frames, network up to " << run.lateness.count() / 1000.0
                  << " ms late; played " << run.seconds << " s at " << run.frequency << " Hz, level "
                  << signal::db(run.level) << " dB against the sent tone, longest silence " << run.silence
                  << " samples, " << run.underruns << " underruns\n";
        if (run.silence < kGap && run.underruns == 0)
            break;
    }

    EXPECT_NEAR(run.frequency, kToneHz, 1.0);
    EXPECT_GT(run.level, 0.5) << "more than 6 dB below the sent tone";
    EXPECT_LT(run.level, 1.12) << "more than 1 dB above the sent tone";
    EXPECT_EQ(run.underruns, 0) << "the jitter buffer ran dry";
    EXPECT_LT(run.silence, kGap) << "a gap of 10 ms or more";
    EXPECT_NEAR(run.seconds, kFrames / 100.0, 0.05) << "every slot played once";
}

} // namespace
} // namespace quillon
