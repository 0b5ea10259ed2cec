#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The one sample format of every audio path here: 48 kHz mono float, sent and received as
// 10 ms frames.
namespace quillon::AudioFormat {

constexpr int kSampleRate = 48'000;
constexpr int kSamplesPerMs = kSampleRate / 1000;
constexpr int kFrame = 10 * kSamplesPerMs; // samples of one 10 ms frame
constexpr int64_t kFrameUs = 10'000;

// A sample within full scale, -1 to 1; NaN, which no clamp bounds, becomes silence.
inline float clampSample(float sample)
{
    return std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
}

} // namespace quillon::AudioFormat
