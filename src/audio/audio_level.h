#pragma once

#include <cmath>
#include <cstddef>
#include <span>

// Levels and gains in dB: how loud a block of samples is, for the level meters and the noise
// gate (meters show -60 dB to 0 dB as 0 to 1), and the linear factor of a gain.
namespace quillon::AudioLevel {

// Root mean square of the samples; 0 for none. Four running sums, so that each addition need not
// wait for the one before: this runs for every peer in every render.
inline double rms(std::span<const float> samples)
{
    double sums[4] = {};
    const float* at = samples.data();
    const size_t quads = samples.size() / 4;
    for (size_t q = 0; q < quads; ++q, at += 4) {
        sums[0] += static_cast<double>(at[0]) * at[0];
        sums[1] += static_cast<double>(at[1]) * at[1];
        sums[2] += static_cast<double>(at[2]) * at[2];
        sums[3] += static_cast<double>(at[3]) * at[3];
    }
    for (size_t i = quads * 4; i < samples.size(); ++i)
        sums[0] += static_cast<double>(samples[i]) * samples[i];
    const double squares = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    return samples.empty() ? 0.0 : std::sqrt(squares / static_cast<double>(samples.size()));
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
