/*
 * An empty title and no title encode alike, so both parse back as no title.
 */
#include "wire/now_playing_title.h"

namespace quillon {

std::string NowPlayingTitle::encode() const
{
    return title.value_or("");
}

NowPlayingTitle NowPlayingTitle::parse(std::string_view text)
{
    if (text.empty())
        return {};
    return { std::string(text) };
}

} // namespace quillon
