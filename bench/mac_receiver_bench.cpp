// The receive mixer against the floor libopus sets, paired call by call on the same packets in
// thread CPU time (support/paired_timing.h): one datagram through handleAudio against one bare
// decode of its packet; one 10 ms render of an output with 1, 4 or 16 phones against a bare
// decode of each phone's packet for those 10 ms; and the whole of it, 16 phones' datagrams
// through handleAudio plus the render, against the 16 decodes. The three also count heap
// allocations per call, which must stay 0 in steady state. Last, the render's wall time every
// 10 ms while another thread hands in the 16 phones' datagrams, flat out or at their normal
// rate: what a speaker hears when a render waits.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/counting_new.h"
#include "../tests/support/manual_clock.h"
#include "../tests/support/opus_tone.h"
#include "support/paired_timing.h"
#include "audio/audio_format.h"
#include "audio/mac_receiver.h"
#include "audio/opus_codec.h"
#include "platform/linux/system_clock.h"
#include "wire/timed_audio_header.h"

namespace {

using quillon::MacReceiver;
using quillon::OpusCodec::DecoderHandle;
using quillon::test::ManualClock;
using quillon::test::OpusTone;

using quillon::AudioFormat::kFrame;
constexpr int kPackets = 100;

// One second of a phone's stream as 10 ms packets.
std::vector<std::vector<uint8_t>> phoneSecond(double hz)
{
    OpusTone tone(hz, 0.4f);
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < kPackets; ++i)
        packets.push_back(tone.nextPacket());
    return packets;
}

// A decoder of its own for the reference decodes.
class BareDecoder {
public:
    void decode(const std::vector<uint8_t>& packet)
    {
        benchmark::DoNotOptimize(quillon::OpusCodec::decodeFloat(m_decoder.get(), packet.data(),
                                                                 static_cast<int32_t>(packet.size()), m_out.data(),
                                                                 static_cast<int>(m_out.size())));
    }

private:
    DecoderHandle m_decoder { quillon::OpusCodec::decoderCreate() };
    std::vector<float> m_out = std::vector<float>(quillon::OpusCodec::kMaxFrameSamples);
};

// The reference: each phone's packet `packet` through a bare decoder of its own.
void decodeEach(std::vector<BareDecoder>& bare, const std::vector<std::vector<std::vector<uint8_t>>>& streams, int packet)
{
    for (size_t p = 0; p < bare.size(); ++p)
        bare[p].decode(streams[p][size_t(packet % kPackets)]);
}

std::string phone(int i) { return "10.0.1." + std::to_string(i + 1); }

// One datagram every 10 ms from one phone, bare or timed (anchored, clock known); the output pulls
// 10 ms after each, outside the timing.
void handleAudio(benchmark::State& state)
{
    const bool timedForm = state.range(0) != 0;
    const auto packets = phoneSecond(440);
    ManualClock clock;
    MacReceiver receiver(clock);
    receiver.accept("10.0.0.2", "Phone", "");
    std::vector<std::vector<uint8_t>> datagrams;
    for (uint32_t seq = 0; seq < kPackets; ++seq)
        datagrams.push_back(timedForm ? quillon::test::timedDatagram(1, seq, packets[seq]) : packets[seq]);
    if (timedForm) {
        receiver.setEcoAudio(true);
        // Frame 0 due 120 ms after the first arrival, on a phone clock 1 s ahead of this one.
        receiver.setAnchor("10.0.0.2", quillon::Eco::Anchor { "1", 0, clock.us + 1'120'000, "o48m10" });
        receiver.withPeer("10.0.0.2", [](quillon::RxPeer& peer) { peer.clock.add(0, 1'000'000, 1'000'000, 0); });
    }
    std::vector<float> out(kFrame);

    BareDecoder bare;
    quillon::bench::PairedTiming timing;
    int64_t allocations = 0;
    uint32_t seq = 0;
    for (auto _ : state) {
        // The timed form's sequence numbers keep counting past the one second of packets.
        std::vector<uint8_t>& datagram = datagrams[seq % kPackets];
        if (timedForm)
            quillon::TimedAudioHeader::encode(1, seq, std::span(datagram).first<quillon::TimedAudioHeader::kSize>());
        state.SetIterationTime(timing.run(
            [&] {
                allocations += quillon::test::allocationsIn(
                    [&] { benchmark::DoNotOptimize(receiver.handleAudio(datagram, "10.0.0.2")); });
            },
            [&] { bare.decode(packets[seq % kPackets]); }));
        receiver.render("", out.data(), kFrame);
        clock.us += 10'000;
        ++seq;
    }
    timing.report(state, "handle", "decode");
    state.counters["allocs_per_datagram"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetLabel(timedForm ? "timed, aligned" : "bare");
}

// `peers` phones accepted on a receiver in virtual time, each with a second of its own tone, and
// primed past the 70 ms start depth.
struct PlayingPhones {
    explicit PlayingPhones(int peers)
        : receiver(clock)
    {
        for (int p = 0; p < peers; ++p) {
            streams.push_back(phoneSecond(220.0 * (p + 1)));
            receiver.accept(phone(p), "Phone", "");
        }
        for (; packet < 10; ++packet, clock.us += 10'000)
            feed(packet);
    }

    // Every phone's datagram number `n` (of its looping second).
    void feed(int n)
    {
        for (size_t p = 0; p < streams.size(); ++p)
            receiver.handleAudio(streams[p][size_t(n % kPackets)], phone(int(p)));
    }

    std::vector<std::vector<std::vector<uint8_t>>> streams;
    ManualClock clock;
    MacReceiver receiver;
    int packet = 0; // the next datagram number
};

// One output's 10 ms render with `peers` phones playing on it; each phone's datagram for the
// next 10 ms arrives between renders, outside the timing.
void render(benchmark::State& state)
{
    PlayingPhones playing(static_cast<int>(state.range(0)));
    std::vector<float> out(kFrame);
    std::vector<BareDecoder> bare(playing.streams.size());
    quillon::bench::PairedTiming timing;
    int64_t allocations = 0;
    for (auto _ : state) {
        const int fed = playing.packet++;
        playing.feed(fed);
        state.SetIterationTime(timing.run(
            [&] {
                allocations += quillon::test::allocationsIn([&] { playing.receiver.render("", out.data(), kFrame); });
                benchmark::DoNotOptimize(out.data());
            },
            [&] { decodeEach(bare, playing.streams, fed); }));
        playing.clock.us += 10'000;
    }
    timing.report(state, "render", "decodes");
    state.counters["allocs_per_render"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// 16 phones' datagrams for the next 10 ms through handleAudio and one render of their output,
// against a bare decode of each phone's packet: the whole cost of playing 16 phones.
void phones(benchmark::State& state)
{
    PlayingPhones playing(static_cast<int>(state.range(0)));
    std::vector<float> out(kFrame);
    std::vector<BareDecoder> bare(playing.streams.size());
    quillon::bench::PairedTiming timing;
    int64_t allocations = 0;
    for (auto _ : state) {
        const int fed = playing.packet++;
        state.SetIterationTime(timing.run(
            [&] {
                allocations += quillon::test::allocationsIn([&] {
                    playing.feed(fed);
                    playing.receiver.render("", out.data(), kFrame);
                });
                benchmark::DoNotOptimize(out.data());
            },
            [&] { decodeEach(bare, playing.streams, fed); }));
        playing.clock.us += 10'000;
    }
    timing.report(state, "phones", "decodes");
    state.counters["allocs_per_period"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// Renders 10 ms every 10 ms of real time for 3 s while another thread hands in the 16 phones'
// datagrams: flat out (flood 1; a burst, or a spoofer) or each phone once every 10 ms at a random
// phase (flood 0). A render's wall time is what the output waits for it; `waited` counts renders
// whose wall time exceeds their own CPU time by more than 0.5 ms (waiting, or descheduled: on a
// shared machine the second happens too, which the flood 0 row shows).
void renderUnderTraffic(benchmark::State& state)
{
    using Steady = std::chrono::steady_clock;
    constexpr int kPeers = 16;
    constexpr int kRenders = 300;
    const bool flood = state.range(0) != 0;
    quillon::SystemClock clock;
    MacReceiver receiver(clock);
    std::vector<std::vector<std::vector<uint8_t>>> streams;
    for (int p = 0; p < kPeers; ++p) {
        streams.push_back(phoneSecond(220.0 * (p + 1)));
        receiver.accept(phone(p), "Phone", "");
    }
    std::vector<std::string> ips;
    for (int p = 0; p < kPeers; ++p)
        ips.push_back(phone(p));

    std::vector<double> wallMs;
    std::vector<double> waitMs;
    for (auto _ : state) {
        std::atomic<bool> stop = false;
        std::atomic<int64_t> sent = 0;
        std::thread network([&] {
            std::minstd_rand random(5);
            std::uniform_int_distribution<int> phase(0, 624);
            auto due = Steady::now();
            for (int packet = 0; !stop.load(std::memory_order_relaxed); ++packet) {
                for (int p = 0; p < kPeers; ++p) {
                    if (!flood)
                        std::this_thread::sleep_until(due + std::chrono::microseconds(p * 625 + phase(random)));
                    receiver.handleAudio(streams[size_t(p)][size_t(packet % kPackets)], ips[size_t(p)]);
                    sent.fetch_add(1, std::memory_order_relaxed);
                }
                due += std::chrono::milliseconds(10);
                if (!flood)
                    std::this_thread::sleep_until(due);
            }
        });
        std::vector<float> out(kFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // primed
        auto next = Steady::now();
        for (int i = 0; i < kRenders; ++i) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            const auto start = Steady::now();
            const int64_t cpuStart = quillon::bench::threadCpuNs();
            receiver.render("", out.data(), kFrame);
            const double cpu = static_cast<double>(quillon::bench::threadCpuNs() - cpuStart) / 1e6;
            const double wall = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
            benchmark::DoNotOptimize(out.data());
            wallMs.push_back(wall);
            waitMs.push_back(wall - cpu);
        }
        stop = true;
        network.join();
        state.SetIterationTime(static_cast<double>(kRenders) * 0.010);
        state.counters["datagrams_per_s"] = static_cast<double>(sent.load()) / (kRenders * 0.010 + 0.2);
    }
    const auto percentile = [](std::vector<double> values, double p) {
        std::sort(values.begin(), values.end());
        return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
    };
    double sum = 0;
    for (double v : wallMs)
        sum += v;
    state.counters["render_wall_mean_ms"] = sum / static_cast<double>(wallMs.size());
    state.counters["render_wall_p99_ms"] = percentile(wallMs, 0.99);
    state.counters["render_wall_max_ms"] = percentile(wallMs, 1.0);
    state.counters["render_wait_p99_ms"] = percentile(waitMs, 0.99);
    state.counters["waited_pct"] = 100.0 * static_cast<double>(std::count_if(waitMs.begin(), waitMs.end(), [](double w) { return w > 0.5; }))
        / static_cast<double>(waitMs.size());
    state.SetLabel(flood ? "16 phones flat out" : "16 phones every 10 ms, random phases");
}

BENCHMARK(handleAudio)->ArgName("timed")->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(render)->ArgName("peers")->Arg(1)->Arg(4)->Arg(16)->UseManualTime();
// Six seconds of periods (some 30,000) rather than the default half second: a p99 over the 2,500
// periods of that moved by 3 % between runs.
BENCHMARK(phones)->ArgName("peers")->Arg(16)->UseManualTime()->MinTime(6);
BENCHMARK(renderUnderTraffic)->ArgName("flood")->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
