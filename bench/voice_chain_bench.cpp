// The voice chain on one 10 ms device block, per look. "rt_fraction" is the share of the
// block's 10 ms of real time spent processing it (shown as seconds per second of audio: 1ms
// means 0.1 %). Each block is a fresh copy of the source, the copy timed with it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "audio/audio_format.h"
#include "audio/voice_chain.h"

namespace {

using quillon::AudioFormat::kSampleRate;

constexpr int kBlock = 480;

// A second of a voice-like signal: a harmonic series on a wavering pitch plus a little noise.
std::vector<float> voiceLike() {
    std::vector<float> samples(kSampleRate);
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0, 0.01f);
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        phase += 2 * std::numbers::pi * (180 + 20 * std::sin(double(i) / 4800)) / kSampleRate;
        float s = 0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic) {
            s += 0.3f / float(harmonic) * float(std::sin(phase * harmonic));
        }
        samples[i] = s + noise(random);
    }
    return samples;
}

void voiceChainBlock(benchmark::State& state) {
    const quillon::VoiceLook look = quillon::VoiceLook::allCases()[size_t(state.range(0))];
    state.SetLabel(std::string(look.rawValue()));
    quillon::VoiceChain chain;
    chain.apply({look, {2, -1, 3, 1, -2}, -3});
    const std::vector<float> source = voiceLike();
    std::vector<float> block(kBlock);
    size_t at = 0;
    for (auto _ : state) {
        std::copy_n(source.begin() + long(at), kBlock, block.begin());
        at = (at + kBlock) % source.size();
        chain.process(block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["rt_fraction"] = benchmark::Counter(
        double(state.iterations()) * 0.010, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(voiceChainBlock)->DenseRange(0, 6)->ArgName("look");

} // namespace

BENCHMARK_MAIN();
