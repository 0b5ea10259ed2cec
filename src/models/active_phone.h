#pragma once

#include "platform/clock.h"

#include <string>

namespace quillon {

// One phone playing on this desktop as the pages show it. Identity: `ip`. Floats compare as
// numbers, so a level that is not a number never equals anything.
struct ActivePhone {
    // Above this level a phone that is not muted counts as talking.
    static constexpr float kTalkingLevel = 0.15f;

    std::string ip;
    std::string name;
    float level = 0;
    bool muted = false;
    float gain = 1.0f; // linear
    std::string route; // output-device uid; "" is the system output
    bool recording = false;
    WallTime since = 0;
    bool healthy = true;

    bool operator==(const ActivePhone&) const = default;
};

} // namespace quillon
