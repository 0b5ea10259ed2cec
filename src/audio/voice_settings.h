#pragma once

#include <array>

#include "audio/voice_look.h"

namespace quillon {

// One voice for every output: a look, five equaliser gains and an overall gain.
struct VoiceSettings {
    // What the outputs take of the gains, in dB either way.
    static constexpr float kBandLimitDb = 12;
    static constexpr float kGainLimitDb = 24;

    VoiceLook look = VoiceLook::natural;
    std::array<float, 5> eq{}; // dB, bands low to high
    float gainDb = 0;          // overall gain in dB

    bool operator==(const VoiceSettings&) const = default;
};

} // namespace quillon
