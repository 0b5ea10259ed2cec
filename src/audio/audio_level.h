#pragma once

#include <cmath>
#include <cstddef>
#include <span>

// Levels and gains in dB: how loud a block of samples is, for the level meters and the noise
// gate (meters show -60 dB to 0 dB as 0 to 1), and the linear factor of a gain.
namespace quillon::AudioLevel {

// Root mean square of the samples; 0 for none. Eight running sums, so that each addition need
// not wait for the one before: this runs for every peer in every render. The sums are single
// precision, twice as many to a vector register: a level in dB needs no more. each(i, sample) sees
// every sample on the way, in the same pass: work that then costs no second trip through them.
template <typename Each>
double rms(std::span<const float> samples, Each each)
{
    constexpr size_t kLanes = 8;
    float sums[kLanes] = {};
    const float* at = samples.data();
    const size_t blocks = samples.size() / kLanes;
    for (size_t b = 0; b < blocks; ++b, at += kLanes) {
        for (size_t k = 0; k < kLanes; ++k) {
            sums[k] += at[k] * at[k];
            each(b * kLanes + k, at[k]);
        }
    }
    for (size_t i = blocks * kLanes; i < samples.size(); ++i) {
        sums[0] += samples[i] * samples[i];
        each(i, samples[i]);
    }
    double squares = 0;
    for (float sum : sums)
        squares += sum;
    return samples.empty() ? 0.0 : std::sqrt(squares / static_cast<double>(samples.size()));
}

inline double rms(std::span<const float> samples)
{
    return rms(samples, [](size_t, float) {});
}

// 20 log10(rms + offset): the offset keeps silence finite.
inline double db(double rms, double offset)
{
    return 20.0 * std::log10(rms + offset);
}

// The linear factor of a gain in dB.
inline double gainFactor(double db)
{
    return std::pow(10.0, db / 20.0);
}

// -60 dB to 0 dB onto 0 to 1, unbounded: each meter bounds it as it shows it.
inline double meterFraction(double db)
{
    return (db + 60.0) / 60.0;
}

} // namespace quillon::AudioLevel
