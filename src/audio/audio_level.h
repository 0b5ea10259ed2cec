#pragma once

#include <cmath>
#include <cstddef>
#include <span>

// Levels and gains in dB: how loud a block of samples is, for the level meters and the noise
// gate (meters show -60 dB to 0 dB as 0 to 1), and the linear factor of a gain.
namespace quillon::AudioLevel {

// Root mean square of the samples; 0 for none.
double rms(std::span<const float> samples);
// rms() of the samples, adding each times `gain` to `out` (as many) in the same pass: this runs
// for every peer in every render, and the mix then costs no second trip through the samples.
double rmsMixedInto(std::span<const float> samples, float* out, float gain);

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
