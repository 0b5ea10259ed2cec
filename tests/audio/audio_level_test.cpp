#include "audio/audio_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace quillon {
namespace {

// The level measures as a plain sum would (to single precision: a level in dB needs no more),
// whatever the length's remainder after its running sums, and the mix that rides along adds
// every sample times the gain once.
TEST(AudioLevel, RmsMeasuresEverySampleAndMixesEachInOnce)
{
    for (size_t length : { 0u, 1u, 7u, 8u, 9u, 15u, 17u, 480u }) {
        SCOPED_TRACE(length);
        std::vector<float> samples(length);
        double squares = 0;
        for (size_t i = 0; i < length; ++i) {
            samples[i] = std::sin(static_cast<float>(i) * 0.37f) * (i % 3 == 0 ? 0.9f : 0.2f);
            squares += static_cast<double>(samples[i]) * samples[i];
        }
        const double exact = length == 0 ? 0.0 : std::sqrt(squares / static_cast<double>(length));
        const double rms = AudioLevel::rms(samples);
        EXPECT_NEAR(rms, exact, exact * 1e-6);

        std::vector<float> out(length + 1, 1.0f); // one more, which the mix leaves alone
        EXPECT_EQ(AudioLevel::rmsMixedInto(samples, out.data(), 0.5f), rms);
        for (size_t i = 0; i < length; ++i)
            ASSERT_EQ(out[i], 1.0f + samples[i] * 0.5f) << i;
        EXPECT_EQ(out[length], 1.0f);
    }
}

} // namespace
} // namespace quillon
