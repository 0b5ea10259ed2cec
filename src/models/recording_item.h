#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <filesystem>

namespace quillon {

// One recording file. Identity: `url`.
struct RecordingItem {
    std::filesystem::path url;
    WallTime date = 0;   // creation; see Recordings::reload
    int64_t size = 0;    // bytes
    double seconds = 0;  // duration; 0 when the file cannot be read as audio
    bool measuring = false; // the duration is still being read (seconds is 0 until then)

    bool operator==(const RecordingItem&) const = default;
};

} // namespace quillon
