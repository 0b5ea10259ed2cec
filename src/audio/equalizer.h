#pragma once

#include <array>
#include <cstdint>

#include "audio/biquad.h"

namespace quillon {

// Seven filter bands and a global gain, processed in place on the render thread.
class Equalizer {
public:
    enum class FilterType : uint8_t { lowShelf, parametric, highShelf, highPass, lowPass };

    struct Band {
        FilterType filterType = FilterType::parametric;
        float frequency = 1000;  // Hz
        float bandwidth = 0;     // octaves; the high- and low-pass are Butterworth and ignore it
        float gain = 0;          // dB; ignored by the high- and low-pass
        bool bypass = false;

        bool operator==(const Band&) const = default;
    };

    static constexpr int kBandCount = 7;

    struct Parameters {
        std::array<Band, kBandCount> bands{};
        float globalGain = 0; // dB

        bool operator==(const Parameters&) const = default;
    };

    explicit Equalizer(const Parameters& parameters);

    // Render thread; recomputes only the bands that changed.
    void setParameters(const Parameters& parameters);
    void process(float* samples, int count);

private:
    // A flat shelf or peak changes nothing and is skipped, so a flat equaliser is bit-exact.
    static bool isIdentity(const Band& band);
    void configureBand(int index, const Band& band);

    Parameters m_parameters;
    std::array<Biquad, kBandCount> m_filters;
    std::array<bool, kBandCount> m_runs{};
    float m_linearGain = 1;
};

} // namespace quillon
