#pragma once

// Signals for tests and benchmarks of audio processing: generators and meters at 48 kHz.

#include "audio/audio_format.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace quillon::signal {

constexpr double kRate = AudioFormat::kSampleRate;

inline std::vector<float> sine(double frequency, int count, float amplitude = 0.5f)
{
    std::vector<float> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = amplitude * float(std::sin(2 * std::numbers::pi * frequency * i / kRate));
    return samples;
}

inline std::vector<float> impulse(int count)
{
    std::vector<float> samples(static_cast<size_t>(count), 0.0f);
    samples[0] = 1.0f;
    return samples;
}

// White noise from -0.5 to 0.5, the same for the same seed.
inline std::vector<float> noise(size_t count, uint32_t seed)
{
    std::vector<float> samples(count);
    for (float& sample : samples) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return samples;
}

inline double rms(std::span<const float> samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

inline double db(double ratio)
{
    return 20 * std::log10(ratio);
}

// Power of one frequency in the samples (Goertzel).
inline double powerAt(std::span<const float> samples, double frequency)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / kRate);
    double s1 = 0;
    double s2 = 0;
    for (float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The strongest frequency between `from` and `to`, scanned in `step` Hz.
inline double dominantFrequency(std::span<const float> samples, double from, double to, double step = 0.5)
{
    double best = from;
    double bestPower = -1;
    for (double f = from; f <= to; f += step) {
        const double power = powerAt(samples, f);
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

// Runs `process(block, count)` over the samples in blocks of `block`, the way a device would.
template <typename Process>
void inBlocks(std::vector<float>& samples, int block, Process process)
{
    for (size_t done = 0; done < samples.size(); done += size_t(block))
        process(samples.data() + done, int(std::min(samples.size() - done, size_t(block))));
}

} // namespace quillon::signal

namespace quillon::test {

// `count` samples of a sine.
inline std::vector<float> sineTone(size_t count, double hz = 440.0, float amplitude = 0.5f)
{
    return signal::sine(hz, static_cast<int>(count), amplitude);
}

// The bytes of a file; empty when it cannot be read.
inline std::string fileContents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

} // namespace quillon::test
