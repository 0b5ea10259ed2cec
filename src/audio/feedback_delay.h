#pragma once

#include <cstddef>
#include <vector>

namespace quillon {

// An echo: a delay line whose output is fed back into it, mixed with the dry signal.
class FeedbackDelay {
public:
    struct Parameters {
        bool bypass = true;
        float delayTime = 1;   // seconds, 0 to kMaxDelayTime
        float feedback = 50;   // percent of the delayed signal fed back, -100 to 100
        float wetDryMix = 50;  // percent of delayed signal in the output

        bool operator==(const Parameters&) const = default;
    };

    static constexpr float kMaxDelayTime = 2;

    FeedbackDelay();

    // Render thread.
    void setParameters(const Parameters& parameters);
    void process(float* samples, int count);

private:
    std::vector<float> m_line;
    size_t m_writeIndex = 0;
    size_t m_delaySamples = 1;
    float m_feedback = 0;
    float m_wet = 0;
    bool m_active = false;
};

} // namespace quillon
