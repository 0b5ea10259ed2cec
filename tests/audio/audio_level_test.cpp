#include "audio/audio_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace quillon {
namespace {

// The level pass hands every sample, once and in order, to the work that rides along with it,
// whatever the length's remainder after the running sums, and measures as a plain sum would
// (to single precision: a level in dB needs no more).
TEST(AudioLevel, RmsMeasuresEverySampleAndHandsEachOnOnce)
{
    for (size_t length : { 0u, 1u, 7u, 8u, 9u, 15u, 17u, 480u }) {
        SCOPED_TRACE(length);
        std::vector<float> samples(length);
        double squares = 0;
        for (size_t i = 0; i < length; ++i) {
            samples[i] = std::sin(static_cast<float>(i) * 0.37f) * (i % 3 == 0 ? 0.9f : 0.2f);
            squares += static_cast<double>(samples[i]) * samples[i];
        }
        std::vector<float> seen;
        std::vector<size_t> indices;
        const double rms = AudioLevel::rms(samples, [&](size_t i, float sample) {
            indices.push_back(i);
            seen.push_back(sample);
        });
        const double exact = length == 0 ? 0.0 : std::sqrt(squares / static_cast<double>(length));
        EXPECT_NEAR(rms, exact, exact * 1e-6) << "single-precision sums";
        EXPECT_EQ(AudioLevel::rms(samples), rms);
        EXPECT_EQ(seen, samples);
        for (size_t i = 0; i < indices.size(); ++i)
            ASSERT_EQ(indices[i], i);
    }
}

} // namespace
} // namespace quillon
