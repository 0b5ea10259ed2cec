#pragma once

namespace quillon {

// Second-order section coefficients, normalised so that a0 = 1 (Audio EQ Cookbook formulas).
struct BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    // Gains in dB; bandwidth in octaves (between the half-gain points for peaking, and giving
    // the corner's Q for the shelves).
    static BiquadCoefficients peaking(double sampleRate, double frequency, double gainDb,
                                      double bandwidth);
    static BiquadCoefficients lowShelf(double sampleRate, double frequency, double gainDb,
                                       double bandwidth);
    static BiquadCoefficients highShelf(double sampleRate, double frequency, double gainDb,
                                        double bandwidth);
    static BiquadCoefficients highPass(double sampleRate, double frequency, double q);
    static BiquadCoefficients lowPass(double sampleRate, double frequency, double q);
};

// One filter in transposed direct form II. An identity filter leaves a zero state behind, so a
// skipped flat band can resume later without a jump.
class Biquad {
public:
    void setCoefficients(const BiquadCoefficients& coefficients) { m_c = coefficients; }
    void reset() { m_z1 = m_z2 = 0; }
    void process(float* samples, int count);

private:
    BiquadCoefficients m_c;
    double m_z1 = 0;
    double m_z2 = 0;
};

} // namespace quillon
