// The sender's 10 ms tick (mix, encode once, send to every target) against the bare encode and
// sends it is built around, and the pacing of the real 10 ms timer. The tick's heap allocations
// are counted too. The sends go as the app's do: from a socket bound to the wildcard address,
// through UDPEndpoint::sendBatch, to phones behind a network device, where they leave and are
// never read back. scripts/bench.sh runs this in a network namespace of its own with a tun
// device holding kPhoneNet that no one reads: it drops what it transmits.

#include "../tests/support/counting_new.h"
#include "../tests/support/manual_clock.h"
#include "inert_dispatch.h"
#include "support/busy_threads.h"
#include "support/direct_realtime.h"
#include "support/paired_timing.h"
#include "audio/audio_format.h"
#include "audio/audio_streamer.h"
#include "audio/opus_codec.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/realtime_kit_thread_priority.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/thread_serial_queue.h"
#include "wire/phone_port.h"
#include "wire/udp_endpoint.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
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
// Where the phones are: a /24 routed through a device, none of it this machine's.
constexpr const char* kPhoneNet = "10.77.0.";
constexpr uint16_t kPhonePort = 8765;

// `count` phones at kPhoneNet .2, .3, ...
AudioStreamer::Targets phoneTargets(int count)
{
    AudioStreamer::Targets targets;
    for (int i = 0; i < count; ++i)
        targets.emplace(kPhoneNet + std::to_string(i + 2), kPhonePort);
    return targets;
}

// A UDP socket bound to the wildcard address, or -1.
int wildcardSocket()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in any {};
    any.sin_family = AF_INET;
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether a datagram to the phones has a way out: a route through a device.
bool phonesReachable(int fd, const sockaddr_in& to)
{
    const uint8_t probe = 0;
    return sendto(fd, &probe, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 1;
}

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

// One frame through the sender's tick (mix, encode once, sendBatch to every target through a
// UDPEndpoint bound to the wildcard address, as the app's) against its floor on the same frame:
// a bare Opus encode plus one plain sendto per target of the same bytes, from a socket bound the
// same way. Paired in thread CPU time (see support/paired_timing.h); the time column is the
// tick's. Timed mode adds a 10-byte header and an anchor a second.
void senderTick(benchmark::State& state)
{
    const int targets = int(state.range(0));
    const bool timed = state.range(1) != 0;
    auto endpoint = std::make_shared<quillon::UDPEndpoint>("0.0.0.0");
    const int referenceFd = wildcardSocket();
    if (!endpoint->start(0) || referenceFd < 0) {
        state.SkipWithError("cannot bind UDP sockets to the wildcard address");
        return;
    }
    const auto phones = phoneTargets(targets);
    quillon::bench::InertDispatch dispatch;
    // Uptime moves 10 ms per frame, so sessions and anchors follow the real schedule (an anchor
    // every 100 frames) however fast the frames are made.
    quillon::test::ManualClock clock;
    clock.us = 86'400'000'000; // a day of uptime: anchors carry full-length times
    AudioStreamer streamer([&](std::span<const quillon::UDPEndpoint::Outgoing> datagrams) { endpoint->sendBatch(datagrams); },
                           dispatch, clock);
    std::vector<sockaddr_in> destinations;
    for (const auto& [host, port] : phones) {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &to.sin_addr);
        destinations.push_back(to);
        if (timed)
            streamer.markTimedPeer(host, clock.now());
    }
    if (!phonesReachable(referenceFd, destinations.front())) {
        state.SkipWithError("no route to 10.77.0.0/24 through a device: run through scripts/bench.sh");
        endpoint->stop();
        close(referenceFd);
        return;
    }
    streamer.setTargets(phones);
    streamer.setTimedMode(timed, 120);
    streamer.start();

    const std::vector<float> audio = busyAudio();
    const auto frameAt = [&](int frame) { return std::span(audio).subspan(size_t(frame % kFrames) * kFrame, kFrame); };
    // The tick waits for 30 ms before its first frame, so it encodes the frame pushed two
    // frames earlier; the reference encodes that same one.
    constexpr int kLag = 2;
    for (int frame = 0; frame <= kLag; ++frame)
        streamer.pushSystem(frameAt(frame));
    streamer.tick(); // takes up the targets
    clock.us += 10'000;

    quillon::OpusCodec::EncoderHandle encoder(quillon::OpusCodec::encoderCreate(AudioStreamer::kBitrate));
    std::array<uint8_t, AudioStreamer::kMaxPacket> packet {};
    quillon::bench::PairedTiming timing;
    int frame = kLag + 1;
    int64_t allocations = 0;
    for (auto _ : state) {
        streamer.pushSystem(frameAt(frame));
        const std::span<const float> encoded = frameAt(frame - kLag);
        state.SetIterationTime(timing.run(
            [&] { allocations += quillon::test::allocationsIn([&] { streamer.tick(); }); },
            [&] {
                const int bytes = quillon::OpusCodec::encodeFloat(encoder.get(), encoded.data(), kFrame, packet.data(),
                                                                  AudioStreamer::kMaxPacket);
                for (const sockaddr_in& to : destinations)
                    sendto(referenceFd, packet.data(), size_t(std::max(bytes, 0)), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }));
        clock.us += 10'000;
        ++frame;
    }
    streamer.stop();
    endpoint->stop();
    close(referenceFd);

    timing.report(state, "tick", "ref");
    state.counters["allocs_per_tick"] = double(allocations) / double(state.iterations());
    state.SetLabel(timed ? "timed" : "bare");
}
BENCHMARK(senderTick)->ArgNames({ "targets", "timed" })->ArgsProduct({ { 1, 8, 32 }, { 0, 1 } })->UseManualTime();

// The real timer on its own thread for 10 s, alone or beside one busy thread per core: how many
// of the frames due (1000 when the stop comes on time) leave, how late each leaves after its deadline (first deadline + n ×
// 10 ms), and the longest gap between two sends. The send closure only stamps the time of each
// frame (no socket). Frames sent by one fire leave within microseconds of each other; `fires`
// counts those groups, which is what a sender of one frame per fire would have sent.
void senderPacing(benchmark::State& state)
{
    constexpr int kExpected = 1000; // due by the planned stop
    const bool loaded = state.range(0) != 0;
    const bool realtime = state.range(1) != 0;
    quillon::bench::DirectRealtime raise;
    for (auto _ : state) {
        const quillon::bench::BusyThreads busy(loaded ? std::max(1u, std::thread::hardware_concurrency()) : 0u);
        quillon::ThreadSerialQueue main("bench.main", quillon::QueuePriority::userInteractive);
        quillon::LinuxDispatch dispatch(main, realtime ? &raise : nullptr);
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
        const int64_t firstDeadlineUs = clock.uptimeUs() + AudioStreamer::kFirstTick.count();
        streamer.start();
        // Deadlines at 30, 40, ... 10,020 ms: the thousandth falls 5 ms before the stop, unless
        // the busy machine wakes this thread late, when more fall due before it.
        std::this_thread::sleep_until(started + 10'025ms);
        const int64_t stoppedUs = clock.uptimeUs();
        streamer.stop();
        const int64_t due = (stoppedUs - firstDeadlineUs) / AudioStreamer::kTickInterval.count() + 1;
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - started).count());

        std::lock_guard lock(mutex);
        std::vector<double> lateness;
        double longestGap = 0;
        int fires = stamps.empty() ? 0 : 1;
        for (size_t i = 0; i < stamps.size(); ++i) {
            const int64_t deadline = firstDeadlineUs + int64_t(i) * AudioStreamer::kTickInterval.count();
            lateness.push_back(double(stamps[i] - deadline) / 1000.0);
            if (i > 0) {
                const int64_t gap = stamps[i] - stamps[i - 1];
                longestGap = std::max(longestGap, double(gap) / 1000.0);
                fires += gap > 1000 ? 1 : 0;
            }
        }
        double sum = 0;
        for (double late : lateness)
            sum += late;
        std::sort(lateness.begin(), lateness.end());
        state.counters["frames_sent"] = double(stamps.size());
        state.counters["frames_due"] = double(due);
        state.counters["sent_of_due"] = double(stamps.size()) / double(due);
        state.counters["fires"] = fires;
        state.counters["late_mean_ms"] = lateness.empty() ? 0.0 : sum / double(lateness.size());
        state.counters["late_p99_ms"] = lateness.empty() ? 0.0 : lateness[size_t(0.99 * double(lateness.size() - 1))];
        state.counters["gap_max_ms"] = longestGap;
    }
    if (realtime && !raise.granted)
        state.SkipWithError("real-time scheduling not granted (needs root or RLIMIT_RTPRIO)");
    state.SetLabel(quillon::bench::loadLabel(loaded, realtime));
}
BENCHMARK(senderPacing)->Apply([](auto* run) { quillon::bench::underLoads(run); });

} // namespace

BENCHMARK_MAIN();
