/*
 * Mixes each sample with the one from m_delaySamples earlier, read from a circular buffer that
 * also takes the input plus a share of that delayed sample. Settings are clamped on entry, so
 * process needs no range checks.
 */
#include "audio/feedback_delay.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_format.h"

namespace quillon {

namespace {
constexpr float kSampleRate = AudioFormat::kSampleRate;
} // namespace

FeedbackDelay::FeedbackDelay()
    : m_line(static_cast<size_t>(kMaxDelayTime * kSampleRate) + 1, 0.0f) {
    setParameters(Parameters{});
}

void FeedbackDelay::setParameters(const Parameters& parameters) {
    const float seconds = std::clamp(parameters.delayTime, 0.0f, kMaxDelayTime);
    // At least 1: a delay of 0 would read the cell about to be overwritten, a whole line old.
    m_delaySamples = std::max<size_t>(1, static_cast<size_t>(std::lround(seconds * kSampleRate)));
    m_feedback = std::clamp(parameters.feedback, -100.0f, 100.0f) / 100.0f;
    m_wet = std::clamp(parameters.wetDryMix, 0.0f, 100.0f) / 100.0f;
    const bool active = !parameters.bypass;
    if (active && !m_active) {
        // No echo of audio from the last time the unit ran.
        std::fill(m_line.begin(), m_line.end(), 0.0f);
    }
    m_active = active;
}

void FeedbackDelay::process(float* samples, int count) {
    if (!m_active) {
        return;
    }
    const size_t size = m_line.size();
    const float dry = 1.0f - m_wet;
    for (int i = 0; i < count; ++i) {
        const float x = samples[i];
        // Adding size first keeps the unsigned index from wrapping below 0: with size 10, write
        // index 2 and delay 5 it reads cell 7.
        const float delayed = m_line[(m_writeIndex + size - m_delaySamples) % size];
        m_line[m_writeIndex] = x + m_feedback * delayed;
        samples[i] = dry * x + m_wet * delayed;
        m_writeIndex = (m_writeIndex + 1) % size;
    }
}

} // namespace quillon
