/*
 * Resolves a room queue item to an offered song by first turning its owner id into a live peer's
 * host, then scanning the songs for that host or a matching derived owner id.
 */
#include "models/pool_song.h"

#include "eco/eco_room_values.h"

#include <algorithm>

namespace quillon {

std::optional<PoolSong> findPoolSong(const std::vector<PoolSong>& songs, std::span<const EcoSync::PeerCaps> livePeers,
                                     std::string_view ownerId, std::string_view songId)
{
    const auto peer = std::find_if(livePeers.begin(), livePeers.end(),
                                   [&](const EcoSync::PeerCaps& p) { return p.id == ownerId; });
    // Without a live peer this stays empty and equals no owner string, so only the derived id can
    // match.
    const std::optional<std::string> ownerHost = peer != livePeers.end() ? std::optional(peer->ip) : std::nullopt;
    const auto song = std::find_if(songs.begin(), songs.end(), [&](const PoolSong& s) {
        return s.songID == songId && (s.owner == ownerHost || EcoRoom::ownerId(s.owner) == ownerId);
    });
    return song != songs.end() ? std::optional(*song) : std::nullopt;
}

} // namespace quillon
