#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// A phone's now-playing title: the whole text as it stands; an empty text means no title.
struct NowPlayingTitle {
    std::optional<std::string> title;

    std::string encode() const;
    static NowPlayingTitle parse(std::string_view text);

    bool operator==(const NowPlayingTitle&) const = default;
};

} // namespace quillon
