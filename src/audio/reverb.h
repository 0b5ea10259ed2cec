#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon {

enum class ReverbPreset : uint8_t { smallRoom, largeHall };

// A Freeverb-style mono reverb: eight damped feedback combs in parallel, then four allpasses
// in series, mixed with the dry signal. The presets set room size and damping.
class Reverb {
public:
    struct Parameters {
        bool bypass = true;
        ReverbPreset preset = ReverbPreset::smallRoom;
        float wetDryMix = 0; // percent of reverberated signal in the output

        bool operator==(const Parameters&) const = default;
    };

    Reverb();

    // Render thread.
    void setParameters(const Parameters& parameters);
    void process(float* samples, int count);

private:
    struct Comb {
        std::vector<float> buffer;
        size_t index = 0;
        float store = 0; // the damping low-pass's state
    };
    struct Allpass {
        std::vector<float> buffer;
        size_t index = 0;
    };

    void clear();

    std::array<Comb, 8> m_combs;
    std::array<Allpass, 4> m_allpasses;
    float m_feedback = 0;
    float m_damping = 0;
    float m_wet = 0;
    bool m_active = false;
};

} // namespace quillon
