#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

// What the desktop knows of one phone, keyed by its IPv4 host. The phone's own messages fill it;
// the desktop's commands write their expected result at once.
struct PhoneState {
    std::string title;
    std::optional<bool> playing;
    std::optional<int64_t> volume; // last reported (unchecked) or last set (0...100)
    std::optional<int64_t> battery;
    bool charging = false;
    bool muted = false; // set when this TV was told to mute
    std::string room;
    WallTime heard = kDistantPast;

    bool operator==(const PhoneState&) const = default;

    // Nothing but the time of the last message: shown exactly like a phone never heard from.
    bool tellsNothing() const
    {
        PhoneState blank;
        blank.heard = heard;
        return *this == blank;
    }
};

} // namespace quillon
