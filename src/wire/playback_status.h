#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// A phone's playback status: "playing" or "paused", ",", its volume in decimal. Either part may
// be missing or unreadable; each is taken only when it reads.
struct PlaybackStatus {
    std::optional<bool> playing;
    std::optional<int64_t> volume; // as the phone reported it, no range check

    // The word when `playing` is known, then "," and the volume when it is.
    std::string encode() const;
    // Split at every ",", empty pieces kept: the first piece exactly "playing" or "paused", the
    // second a whole decimal number. Never fails: an unreadable part stays none.
    static PlaybackStatus parse(std::string_view text);

    bool operator==(const PlaybackStatus&) const = default;
};

} // namespace quillon
