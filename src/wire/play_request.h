#pragma once

#include <string>
#include <string_view>

namespace quillon {

// A name and a kind joined by U+0001: a phone's explicit play request (its name, the kind of
// sound it wants to play) and, the other way, our invitation (our name, "music" or "voice").
struct PlayRequest {
    std::string name;
    std::string kind;

    std::string encode() const;
    // Split at the first U+0001 only: the name is the part before it without the horizontal
    // space at its ends, the kind the rest as it stands ("" without a U+0001). Never fails.
    static PlayRequest parse(std::string_view text);

    bool operator==(const PlayRequest&) const = default;
};

} // namespace quillon
