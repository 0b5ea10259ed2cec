// The receive mixer's two hot paths against the floor libopus sets, paired call by call on the
// same packets in thread CPU time (support/paired_timing.h): one datagram through handleAudio
// against one bare decode of its packet, and one 10 ms render of an output with 1, 4 or 16
// phones against a bare decode of each phone's packet for those 10 ms. Both also count heap
// allocations per call, which must stay 0 in steady state.

#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "../tests/support/counting_new.h"
#include "../tests/support/manual_clock.h"
#include "../tests/support/opus_tone.h"
#include "support/paired_timing.h"
#include "audio/audio_format.h"
#include "audio/mac_receiver.h"
#include "audio/opus_codec.h"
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

// One output's 10 ms render with `peers` phones playing on it; each phone's datagram for the
// next 10 ms arrives between renders, outside the timing.
void render(benchmark::State& state)
{
    const int peers = static_cast<int>(state.range(0));
    std::vector<std::vector<std::vector<uint8_t>>> streams;
    ManualClock clock;
    MacReceiver receiver(clock);
    for (int p = 0; p < peers; ++p) {
        streams.push_back(phoneSecond(220.0 * (p + 1)));
        receiver.accept(phone(p), "Phone", "");
    }
    auto feed = [&](int packet) {
        for (int p = 0; p < peers; ++p)
            receiver.handleAudio(streams[size_t(p)][size_t(packet % kPackets)], phone(p));
    };
    std::vector<float> out(kFrame);
    int packet = 0;
    for (; packet < 10; ++packet, clock.us += 10'000)
        feed(packet); // primed: past the 70 ms start depth

    std::vector<BareDecoder> bare(static_cast<size_t>(peers));
    quillon::bench::PairedTiming timing;
    int64_t allocations = 0;
    for (auto _ : state) {
        const int fed = packet++;
        feed(fed);
        state.SetIterationTime(timing.run(
            [&] {
                allocations += quillon::test::allocationsIn([&] { receiver.render("", out.data(), kFrame); });
                benchmark::DoNotOptimize(out.data());
            },
            [&] {
                for (int p = 0; p < peers; ++p)
                    bare[size_t(p)].decode(streams[size_t(p)][size_t(fed % kPackets)]);
            }));
        clock.us += 10'000;
    }
    timing.report(state, "render", "decodes");
    state.counters["allocs_per_render"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

BENCHMARK(handleAudio)->ArgName("timed")->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(render)->ArgName("peers")->Arg(1)->Arg(4)->Arg(16)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
