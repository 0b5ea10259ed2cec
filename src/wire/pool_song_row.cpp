/*
 * Joins and splits a song row at its first bar; later bars stay in the title, so "7|A|B" gives
 * "A|B".
 */
#include "wire/pool_song_row.h"

#include "platform/ascii_text.h"

namespace quillon {

std::string PoolSongRow::encode() const
{
    return songId + '|' + title;
}

std::optional<PoolSongRow> PoolSongRow::parse(std::string_view text)
{
    const size_t bar = text.find('|');
    if (bar == std::string_view::npos)
        return std::nullopt;
    PoolSongRow row { std::string(text.substr(0, bar)), std::string(trimmedSpacesAndTabs(text.substr(bar + 1))) };
    // Tested after trimming, so a title of only spaces is refused.
    if (row.songId.empty() || row.title.empty())
        return std::nullopt;
    return row;
}

} // namespace quillon
