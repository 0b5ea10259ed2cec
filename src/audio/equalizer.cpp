/*
 * Runs a block through the bands in index order, each filter working on the previous one's output,
 * then applies the global gain. The parameters last applied are kept, so a new set costs a filter
 * design only for bands that differ and will run. m_runs carries the outcome of configuration to
 * process, which skips the other bands.
 */
#include "audio/equalizer.h"

#include <numbers>

#include "audio/audio_format.h"
#include "audio/audio_level.h"

namespace quillon {

namespace {
constexpr double kSampleRate = AudioFormat::kSampleRate;
constexpr double kButterworthQ = std::numbers::sqrt2 / 2;

BiquadCoefficients coefficientsOf(const Equalizer::Band& band) {
    using Type = Equalizer::FilterType;
    switch (band.filterType) {
    case Type::lowShelf:
        return BiquadCoefficients::lowShelf(kSampleRate, band.frequency, band.gain, band.bandwidth);
    case Type::parametric:
        return BiquadCoefficients::peaking(kSampleRate, band.frequency, band.gain, band.bandwidth);
    case Type::highShelf:
        return BiquadCoefficients::highShelf(kSampleRate, band.frequency, band.gain,
                                             band.bandwidth);
    case Type::highPass:
        return BiquadCoefficients::highPass(kSampleRate, band.frequency, kButterworthQ);
    case Type::lowPass:
        return BiquadCoefficients::lowPass(kSampleRate, band.frequency, kButterworthQ);
    }
    // Only a value outside the enum gets here; the default coefficients pass the signal unchanged.
    return {};
}
} // namespace

Equalizer::Equalizer(const Parameters& parameters) : m_parameters(parameters) {
    // Every band is configured outright: m_parameters already holds these values, so setParameters
    // would find no difference.
    for (int i = 0; i < kBandCount; ++i) {
        configureBand(i, parameters.bands[static_cast<size_t>(i)]);
    }
    m_linearGain = static_cast<float>(AudioLevel::gainFactor(parameters.globalGain));
}

bool Equalizer::isIdentity(const Band& band) {
    return band.gain == 0 && band.filterType != FilterType::highPass &&
           band.filterType != FilterType::lowPass;
}

void Equalizer::configureBand(int index, const Band& band) {
    const auto i = static_cast<size_t>(index);
    const bool runs = !band.bypass && !isIdentity(band);
    // A band that stays off gets no coefficients; lifting its bypass makes it differ, so
    // setParameters brings it back here.
    if (runs) {
        m_filters[i].setCoefficients(coefficientsOf(band));
    }
    // A band that goes on running keeps its state, so a changed setting does not cut the sound.
    if (runs != m_runs[i]) {
        // Identity leaves a zero state; a filter coming out of bypass starts from silence
        // rather than from whatever it held long ago.
        m_filters[i].reset();
    }
    m_runs[i] = runs;
}

void Equalizer::setParameters(const Parameters& parameters) {
    for (int i = 0; i < kBandCount; ++i) {
        const auto index = static_cast<size_t>(i);
        if (parameters.bands[index] != m_parameters.bands[index]) {
            configureBand(i, parameters.bands[index]);
        }
    }
    if (parameters.globalGain != m_parameters.globalGain) {
        m_linearGain = static_cast<float>(AudioLevel::gainFactor(parameters.globalGain));
    }
    // Stored last, as the comparisons above need the old values.
    m_parameters = parameters;
}

void Equalizer::process(float* samples, int count) {
    for (int i = 0; i < kBandCount; ++i) {
        if (m_runs[static_cast<size_t>(i)]) {
            m_filters[static_cast<size_t>(i)].process(samples, count);
        }
    }
    if (m_linearGain != 1.0f) {
        for (int i = 0; i < count; ++i) {
            samples[i] *= m_linearGain;
        }
    }
}

} // namespace quillon
