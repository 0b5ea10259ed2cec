#include "audio/audio_level.h"

#include "audio/vector_clones.h"

namespace quillon::AudioLevel {
namespace {

// The mean of the squares; each(i, sample) sees every sample on the way. Eight running sums, so
// that each addition need not wait for the one before, in single precision, twice as many to a
// vector register: a level in dB needs no more. Inlined into each build of its callers.
template <typename Each>
[[gnu::always_inline]] inline double meanSquare(std::span<const float> samples, Each each)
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
    return samples.empty() ? 0.0 : squares / static_cast<double>(samples.size());
}

} // namespace

QUILLON_VECTOR_CLONES double rms(std::span<const float> samples)
{
    return std::sqrt(meanSquare(samples, [](size_t, float) {}));
}

QUILLON_VECTOR_CLONES double rmsMixedInto(std::span<const float> samples, float* out, float gain)
{
    return std::sqrt(meanSquare(samples, [out, gain](size_t i, float sample) { out[i] += sample * gain; }));
}

} // namespace quillon::AudioLevel
