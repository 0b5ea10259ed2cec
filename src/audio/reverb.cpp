/*
 * Adds reverberation to a block in place, sample by sample. setParameters() turns a preset into
 * the feedback, damping and mix values that process() reads without a lock, so both must run on
 * the same thread. The delay lines get their size in the constructor and keep it, so processing
 * does not allocate.
 */
#include "audio/reverb.h"

#include <algorithm>

#include "audio/audio_format.h"
#include "audio/denormal.h"

namespace quillon {

namespace {

// Freeverb's tunings at 44.1 kHz, scaled to 48 kHz.
constexpr double kTuningScale = AudioFormat::kSampleRate / 44100.0;
// Delay lengths in samples, from about 25 ms (1116) to 37 ms (1617). They differ so that the
// echoes of the combs do not pile up at the same moments.
constexpr std::array<int, 8> kCombTunings = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kAllpassTunings = {556, 441, 341, 225};
constexpr float kAllpassFeedback = 0.5f;
constexpr float kInputGain = 0.015f; // keeps the sum of eight resonant combs in range
constexpr float kWetScale = 3.0f;

struct PresetShape {
    float roomSize; // 0..1, sets the comb feedback: longer decay
    float damping;  // 0..1, how fast the highs die away
};

PresetShape shapeOf(ReverbPreset preset) {
    switch (preset) {
    case ReverbPreset::smallRoom:
        return {0.2f, 0.6f}; // about 0.6 s to fall by 60 dB
    case ReverbPreset::largeHall:
        return {0.88f, 0.25f}; // about 4 s
    }
    return {0.5f, 0.5f};
}

size_t scaled(int tuning) {
    // Truncates to whole samples: 1116 becomes 1214.
    return static_cast<size_t>(tuning * kTuningScale);
}

} // namespace

Reverb::Reverb() {
    for (size_t i = 0; i < m_combs.size(); ++i) {
        m_combs[i].buffer.assign(scaled(kCombTunings[i]), 0.0f);
    }
    for (size_t i = 0; i < m_allpasses.size(); ++i) {
        m_allpasses[i].buffer.assign(scaled(kAllpassTunings[i]), 0.0f);
    }
    setParameters(Parameters{});
}

void Reverb::clear() {
    for (Comb& comb : m_combs) {
        std::fill(comb.buffer.begin(), comb.buffer.end(), 0.0f);
        comb.store = 0;
    }
    for (Allpass& allpass : m_allpasses) {
        std::fill(allpass.buffer.begin(), allpass.buffer.end(), 0.0f);
    }
}

void Reverb::setParameters(const Parameters& parameters) {
    const PresetShape shape = shapeOf(parameters.preset);
    // Room sizes of 0..1 map to a feedback of 0.7..0.98, below 1 so that every echo dies away. The
    // small room gets 0.756, the large hall about 0.946.
    m_feedback = shape.roomSize * 0.28f + 0.7f;
    m_damping = shape.damping * 0.4f;
    m_wet = std::clamp(parameters.wetDryMix, 0.0f, 100.0f) / 100.0f;
    const bool active = !parameters.bypass;
    // Only switching on clears the delay lines; a new preset or mix while running keeps the
    // current tail.
    if (active && !m_active) {
        clear(); // no tail of audio from the last time the unit ran
    }
    m_active = active;
}

void Reverb::process(float* samples, int count) {
    if (!m_active) {
        return;
    }
    const float dry = 1.0f - m_wet;
    const float damp1 = m_damping;
    const float damp2 = 1.0f - m_damping;
    for (int i = 0; i < count; ++i) {
        const float x = samples[i];
        const float input = x * kInputGain;
        float wet = 0;
        for (Comb& comb : m_combs) {
            // The oldest sample goes to the output as it is, while the copy fed back is low-passed
            // through store, so highs lose more on each round. For the large hall damp1 is 0.1:
            // store becomes 0.9 of out plus 0.1 of its last value.
            const float out = comb.buffer[comb.index];
            comb.store = flushDenormal(out * damp2 + comb.store * damp1);
            comb.buffer[comb.index] = input + comb.store * m_feedback;
            comb.index = (comb.index + 1) % comb.buffer.size();
            wet += out;
        }
        for (Allpass& allpass : m_allpasses) {
            // Each allpass takes the previous one's output, so the order matters: the delay line
            // must be written from wet before wet is replaced.
            const float buffered = allpass.buffer[allpass.index];
            allpass.buffer[allpass.index] = flushDenormal(wet + buffered * kAllpassFeedback);
            allpass.index = (allpass.index + 1) % allpass.buffer.size();
            wet = buffered - wet;
        }
        // At a mix of 40 percent this gives 0.6 of the input plus 1.2 times the reverberated
        // signal.
        samples[i] = dry * x + m_wet * kWetScale * wet;
    }
}

} // namespace quillon
