// The sender's 10 ms tick (mix, encode once, send to every target) against the bare Opus encode
// it is built around, and the pacing of the real 10 ms timer. The tick's heap allocations are
// counted too.

#include "../tests/support/counting_new.h"
#include "../tests/support/manual_clock.h"
#include "inert_dispatch.h"
#include "audio/audio_format.h"
#include "audio/audio_streamer.h"
#include "audio/opus_codec.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/thread_serial_queue.h"
#include "wire/udp_endpoint.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quillon::AudioStreamer;
using SteadyClock = std::chrono::steady_clock;

using quillon::AudioFormat::kFrame;
constexpr int kFrames = 100;

// One second of busy mono audio: three partials whose levels wander, over a little noise.
std::vector<float> busyAudio()
{
    std::vector<float> samples(size_t(kFrame) * kFrames);
    std::minstd_rand noise(7);
    std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / quillon::AudioFormat::kSampleRate;
        const double swell = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * t);
        samples[i] = float(0.3 * std::sin(2 * std::numbers::pi * 110 * t)
                           + 0.2 * swell * std::sin(2 * std::numbers::pi * 587.3 * t)
                           + 0.1 * (1 - swell) * std::sin(2 * std::numbers::pi * 2349 * t))
                     + jitter(noise);
    }
    return samples;
}

double encodeMicroseconds(const std::vector<float>& audio, int64_t frames)
{
    quillon::OpusCodec::EncoderHandle encoder(quillon::OpusCodec::encoderCreate(AudioStreamer::kBitrate));
    std::vector<uint8_t> packet(AudioStreamer::kMaxPacket);
    const auto started = SteadyClock::now();
    for (int64_t f = 0; f < frames; ++f) {
        const int bytes = quillon::OpusCodec::encodeFloat(encoder.get(), audio.data() + (f % kFrames) * kFrame,
                                                          kFrame, packet.data(), AudioStreamer::kMaxPacket);
        benchmark::DoNotOptimize(bytes);
    }
    return std::chrono::duration<double, std::micro>(SteadyClock::now() - started).count() / double(frames);
}

// The floor: libopus alone on the same frames.
void bareOpusEncode(benchmark::State& state)
{
    quillon::OpusCodec::EncoderHandle encoder(quillon::OpusCodec::encoderCreate(AudioStreamer::kBitrate));
    const std::vector<float> audio = busyAudio();
    std::vector<uint8_t> packet(AudioStreamer::kMaxPacket);
    int frame = 0;
    for (auto _ : state) {
        const int bytes = quillon::OpusCodec::encodeFloat(encoder.get(), audio.data() + frame * kFrame,
                                                          kFrame, packet.data(), AudioStreamer::kMaxPacket);
        benchmark::DoNotOptimize(bytes);
        frame = (frame + 1) % kFrames;
    }
}
BENCHMARK(bareOpusEncode);

// One frame: a 480-sample capture block is pushed, then the tick mixes, encodes and sends it,
// either through a real UDPEndpoint on 127.0.0.1 to loopback ports that nobody reads (udp:1) or
// to a closure that only counts (udp:0, the sender's own cost). Counters: the
// tick's own time and a bare encode of the same frames measured right after it (µs), their
// ratio, and heap allocations per tick on the tick's thread (timed mode allocates only for its
// anchors, one frame in a hundred).
void senderTick(benchmark::State& state)
{
    const int targets = int(state.range(0));
    const bool timed = state.range(1) != 0;
    const bool udp = state.range(2) != 0;
    auto endpoint = std::make_shared<quillon::UDPEndpoint>("127.0.0.1");
    if (!endpoint->start(0)) {
        state.SkipWithError("cannot bind 127.0.0.1");
        return;
    }
    quillon::bench::InertDispatch dispatch;
    // Uptime moves 10 ms per frame, so sessions and anchors follow the real schedule (an anchor
    // every 100 frames) however fast the frames are made.
    quillon::test::ManualClock clock;
    clock.us = 86'400'000'000; // a day of uptime: anchors carry full-length times
    int64_t sends = 0;
    AudioStreamer streamer(
        [&](std::span<const uint8_t> bytes, const std::string& host, uint16_t port) {
            if (udp)
                endpoint->send(bytes, host, port);
            else
                benchmark::DoNotOptimize(sends += int64_t(bytes.size()));
        },
        dispatch, clock);
    AudioStreamer::Targets list;
    for (int i = 0; i < targets; ++i) {
        // Distinct hosts: the map is keyed by host. 127.0.0.0/8 is loopback throughout.
        const std::string host = "127.0." + std::to_string(i / 250) + "." + std::to_string(2 + i % 250);
        list[host] = uint16_t(47000 + i);
        if (timed)
            streamer.markTimedPeer(host, clock.now());
    }
    streamer.setTargets(list);
    streamer.setTimedMode(timed, 120);
    streamer.start();

    const std::vector<float> audio = busyAudio();
    // One tick before counting: the first one sizes the reused target list.
    streamer.pushSystem(std::span(audio).first(kFrame));
    streamer.tick();
    clock.us += 10'000;
    int frame = 1;
    int64_t allocations = 0;
    const auto started = SteadyClock::now();
    for (auto _ : state) {
        streamer.pushSystem(std::span(audio).subspan(size_t(frame) * kFrame, kFrame));
        allocations += quillon::test::allocationsIn([&] { streamer.tick(); });
        clock.us += 10'000;
        frame = (frame + 1) % kFrames;
    }
    const double tickUs =
        std::chrono::duration<double, std::micro>(SteadyClock::now() - started).count() / double(state.iterations());
    const double encodeUs = encodeMicroseconds(audio, std::max<int64_t>(state.iterations(), 1000));
    streamer.stop();
    endpoint->stop();

    state.counters["tick_us"] = tickUs;
    state.counters["encode_us"] = encodeUs;
    state.counters["tick_per_encode"] = tickUs / encodeUs;
    state.counters["allocs_per_tick"] = double(allocations) / double(state.iterations());
    state.SetLabel(std::string(timed ? "timed" : "bare") + (udp ? ", UDP" : ", counting closure"));
}
BENCHMARK(senderTick)->ArgNames({ "targets", "timed", "udp" })->ArgsProduct({ { 1, 8, 32 }, { 0, 1 }, { 0, 1 } });

// The real timer on its own thread for 10 s: how evenly the frames leave. The send closure only
// stamps the time of each frame (no socket). A perfect timer sends 1000 frames 10 ms apart.
void senderPacing(benchmark::State& state)
{
    constexpr int kExpected = 1000;
    for (auto _ : state) {
        quillon::ThreadSerialQueue main("bench.main", quillon::QueuePriority::userInteractive);
        quillon::LinuxDispatch dispatch(main);
        quillon::SystemClock clock;
        std::mutex mutex;
        std::vector<int64_t> stamps;
        stamps.reserve(2 * kExpected);
        AudioStreamer streamer(
            [&](std::span<const uint8_t>, const std::string&, uint16_t) {
                std::lock_guard lock(mutex);
                stamps.push_back(clock.uptimeUs());
            },
            dispatch, clock);
        streamer.setTargets({ { "127.0.0.1", 47000 } });
        streamer.pushSystem({}); // silence from the first tick on
        const auto started = SteadyClock::now();
        streamer.start();
        // Fires at 30, 40, ... 10,020 ms: the thousandth falls 5 ms before the stop.
        std::this_thread::sleep_until(started + 10'025ms);
        streamer.stop();
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - started).count());

        std::lock_guard lock(mutex);
        std::vector<double> intervals;
        for (size_t i = 1; i < stamps.size(); ++i)
            intervals.push_back(double(stamps[i] - stamps[i - 1]) / 1000.0);
        std::sort(intervals.begin(), intervals.end());
        const auto percentile = [&](double p) {
            return intervals.empty() ? 0.0 : intervals[size_t(p * double(intervals.size() - 1))];
        };
        state.counters["frames_sent"] = double(stamps.size());
        state.counters["frames_expected"] = kExpected;
        state.counters["interval_p50_ms"] = percentile(0.5);
        state.counters["interval_p99_ms"] = percentile(0.99);
        state.counters["interval_max_ms"] = intervals.empty() ? 0.0 : intervals.back();
    }
}
BENCHMARK(senderPacing)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
