// The voice chain on one device block of 64 or 480 samples (1.3 or 10 ms), per look, each block
// timed in the thread's CPU time: mean and p99 per block in µs, and "rt_fraction", the share of
// the block's real time spent processing it (0.001 is 0.1 %), of the mean and of the p99. Each
// block is a fresh copy of the source, the copy timed with it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "support/paired_timing.h"
#include "audio/audio_format.h"
#include "audio/voice_chain.h"

namespace {

using quillon::AudioFormat::kSampleRate;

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
    const int blockSize = int(state.range(1));
    state.SetLabel(std::string(look.rawValue()));
    quillon::VoiceChain chain;
    chain.apply({look, {2, -1, 3, 1, -2}, -3});
    const std::vector<float> source = voiceLike();
    std::vector<float> block(static_cast<size_t>(blockSize));
    std::vector<double> ns;
    size_t at = 0;
    for (auto _ : state) {
        ns.push_back(quillon::bench::cpuNsOf([&] {
            std::copy_n(source.begin() + long(at), blockSize, block.begin());
            chain.process(block.data(), blockSize);
            benchmark::DoNotOptimize(block.data());
        }));
        state.SetIterationTime(ns.back() * 1e-9);
        at = (at + size_t(blockSize)) % (source.size() - size_t(blockSize));
    }
    double sum = 0;
    for (double v : ns) {
        sum += v;
    }
    std::sort(ns.begin(), ns.end());
    const double blockSeconds = double(blockSize) / kSampleRate;
    state.counters["block_mean_us"] = sum / double(ns.size()) / 1000;
    state.counters["block_p99_us"] = ns[size_t(0.99 * double(ns.size() - 1))] / 1000;
    state.counters["rt_fraction"] = sum * 1e-9 / (double(ns.size()) * blockSeconds);
    state.counters["rt_fraction_p99"] = ns[size_t(0.99 * double(ns.size() - 1))] * 1e-9 / blockSeconds;
}

BENCHMARK(voiceChainBlock)->ArgNames({"look", "block"})->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {64, 480}})->UseManualTime();

} // namespace

BENCHMARK_MAIN();
