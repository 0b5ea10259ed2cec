/*
 * Turns filter designs in hertz, decibels, octaves or Q into coefficients for a second-order
 * section, and runs samples through one. Each design works in doubles and ends in normalised, so
 * process needs neither a0 nor a division. The filter state is kept from one process call to the
 * next, so a signal cut into blocks is filtered without a break. Designs need a frequency above 0
 * and below half the sample rate.
 */
#include "audio/biquad.h"

#include <cmath>
#include <numbers>

#include "audio/denormal.h"

namespace quillon {

namespace {

struct Angle {
    double cos;
    double sin;
};

Angle angleOf(double sampleRate, double frequency) {
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    return {std::cos(w0), std::sin(w0)};
}

// The factor w0 / sin(w0) corrects the bandwidth for the warping of the digital frequency axis,
// which grows towards half the sample rate. A frequency of 0 would make it 0 / 0.
double alphaForBandwidth(double sampleRate, double frequency, double bandwidth) {
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    return std::sin(w0) * std::sinh(std::numbers::ln2 / 2.0 * bandwidth * w0 / std::sin(w0));
}

BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// Shared by both shelves: `sign` is +1 for the high shelf and -1 for the low one.
BiquadCoefficients shelf(double sampleRate, double frequency, double gainDb, double bandwidth,
                         double sign) {
    // A is the square root of the linear gain, so the shelf's full gain is A squared: 20 dB gives
    // A = 3.162 and a factor of 10. At 0 dB A is 1 and the b terms equal the a terms.
    const double A = std::pow(10.0, gainDb / 40.0);
    const Angle w = angleOf(sampleRate, frequency);
    const double k = 2.0 * std::sqrt(A) * alphaForBandwidth(sampleRate, frequency, bandwidth);
    const double c = sign * w.cos;
    return normalised(A * ((A + 1) + (A - 1) * c + k),           //
                      -2.0 * sign * A * ((A - 1) + (A + 1) * c), //
                      A * ((A + 1) + (A - 1) * c - k),           //
                      (A + 1) - (A - 1) * c + k,                 //
                      2.0 * sign * ((A - 1) - (A + 1) * c),      //
                      (A + 1) - (A - 1) * c - k);
}

} // namespace

BiquadCoefficients BiquadCoefficients::peaking(double sampleRate, double frequency, double gainDb,
                                               double bandwidth) {
    const double A = std::pow(10.0, gainDb / 40.0);
    const Angle w = angleOf(sampleRate, frequency);
    const double alpha = alphaForBandwidth(sampleRate, frequency, bandwidth);
    return normalised(1 + alpha * A, -2 * w.cos, 1 - alpha * A, 1 + alpha / A, -2 * w.cos,
                      1 - alpha / A);
}

BiquadCoefficients BiquadCoefficients::lowShelf(double sampleRate, double frequency,
                                                double gainDb, double bandwidth) {
    return shelf(sampleRate, frequency, gainDb, bandwidth, -1.0);
}

BiquadCoefficients BiquadCoefficients::highShelf(double sampleRate, double frequency,
                                                 double gainDb, double bandwidth) {
    return shelf(sampleRate, frequency, gainDb, bandwidth, 1.0);
}

BiquadCoefficients BiquadCoefficients::highPass(double sampleRate, double frequency, double q) {
    const Angle w = angleOf(sampleRate, frequency);
    const double alpha = w.sin / (2 * q);
    // The three b terms sum to 0, so a constant input dies away to nothing.
    return normalised((1 + w.cos) / 2, -(1 + w.cos), (1 + w.cos) / 2, 1 + alpha, -2 * w.cos,
                      1 - alpha);
}

BiquadCoefficients BiquadCoefficients::lowPass(double sampleRate, double frequency, double q) {
    const Angle w = angleOf(sampleRate, frequency);
    const double alpha = w.sin / (2 * q);
    return normalised((1 - w.cos) / 2, 1 - w.cos, (1 - w.cos) / 2, 1 + alpha, -2 * w.cos,
                      1 - alpha);
}

void Biquad::process(float* samples, int count) {
    double z1 = m_z1;
    double z2 = m_z2;
    for (int i = 0; i < count; ++i) {
        const double x = samples[i];
        const double y = m_c.b0 * x + z1;
        // z1 takes in the old z2, so it must be updated before z2 is overwritten.
        z1 = m_c.b1 * x - m_c.a1 * y + z2;
        z2 = m_c.b2 * x - m_c.a2 * y;
        samples[i] = static_cast<float>(y);
    }
    m_z1 = flushDenormal(z1);
    m_z2 = flushDenormal(z2);
}

} // namespace quillon
