#pragma once

#include "eco/eco_sync.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// A song a phone offers to the pool; two phones may offer the same song id.
struct PoolSong {
    std::string owner; // the offering phone's IPv4 host
    std::string songID;
    std::string title;

    std::string id() const { return owner + "|" + songID; }
    bool operator==(const PoolSong&) const = default;
};

// The first song of `songs` that a room queue item (owner id, song id) names. Its owner is the
// live sync peer whose device id is `ownerId`, or a phone outside the sync layer whose derived
// owner id is `ownerId`.
std::optional<PoolSong> findPoolSong(const std::vector<PoolSong>& songs, std::span<const EcoSync::PeerCaps> livePeers,
                                     std::string_view ownerId, std::string_view songId);

} // namespace quillon
