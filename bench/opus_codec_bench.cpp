// One 10 ms frame through libopus as the sender and the receive mixer drive it: the floor of
// every later audio path benchmark.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/audio_format.h"
#include "audio/opus_codec.h"

namespace {

using quillon::AudioFormat::kFrame;
constexpr int kFrames = 100;

// One second of music-like audio: a decaying chord restruck every quarter second over a bass.
std::vector<float> musicLike() {
    // At 10 ms a frame this is one second, so it holds four whole chord strikes and a loop
    // restarts on a strike.
    std::vector<float> samples(kFrame * kFrames);
    const double chord[] = {261.63, 329.63, 392.0, 523.25};
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / quillon::AudioFormat::kSampleRate;
        // fmod restarts the decay every 0.25 s: the envelope is 1 at a strike and about 0.22 (e to
        // the -1.5) just before the next.
        const double envelope = std::exp(-6 * std::fmod(t, 0.25));
        double s = 0.2 * std::sin(2 * std::numbers::pi * 65.41 * t);
        for (double f : chord) {
            // The sum stays within 0.2 + 4 * 0.15 = 0.8, so it never reaches full scale.
            s += 0.15 * envelope * std::sin(2 * std::numbers::pi * f * t);
        }
        samples[i] = float(s);
    }
    return samples;
}

void opusEncodeFrame(benchmark::State& state) {
    // Created once, outside the timed loop, so the codec state carries over from frame to frame as
    // in a running stream.
    quillon::OpusCodec::EncoderHandle encoder(quillon::OpusCodec::encoderCreate(128000));
    const std::vector<float> audio = musicLike();
    std::vector<uint8_t> packet(1500);
    int frame = 0;
    for (auto _ : state) {
        const int bytes = quillon::OpusCodec::encodeFloat(
            encoder.get(), audio.data() + frame * kFrame, kFrame, packet.data(), 1500);
        benchmark::DoNotOptimize(bytes);
        // After frame 99 comes 0 again, which keeps the read inside the samples.
        frame = (frame + 1) % kFrames;
    }
}

void opusDecodeFrame(benchmark::State& state) {
    quillon::OpusCodec::EncoderHandle encoder(quillon::OpusCodec::encoderCreate(128000));
    quillon::OpusCodec::DecoderHandle decoder(quillon::OpusCodec::decoderCreate());
    const std::vector<float> audio = musicLike();
    std::vector<std::vector<uint8_t>> packets;
    // Encoded up front, in order and by one encoder, so that the timed loop holds decoding alone.
    for (int f = 0; f < kFrames; ++f) {
        std::vector<uint8_t> packet(1500);
        const int bytes = quillon::OpusCodec::encodeFloat(encoder.get(), audio.data() + f * kFrame,
                                                          kFrame, packet.data(), 1500);
        // A negative result cast to size_t would ask for a huge buffer; clamped to 0 it leaves an
        // empty packet.
        packet.resize(size_t(std::max(bytes, 0)));
        packets.push_back(std::move(packet));
    }
    std::vector<float> decoded(quillon::OpusCodec::kMaxFrameSamples);
    size_t frame = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& packet = packets[frame];
        const int samples = quillon::OpusCodec::decodeFloat(
            decoder.get(), packet.data(), int32_t(packet.size()), decoded.data(), int(decoded.size()));
        benchmark::DoNotOptimize(samples);
        // The decoder is not reset when the packets start over.
        frame = (frame + 1) % packets.size();
    }
}

BENCHMARK(opusEncodeFrame);
BENCHMARK(opusDecodeFrame);

} // namespace

BENCHMARK_MAIN();
