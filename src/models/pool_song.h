#pragma once

#include <string>

namespace quillon {

// A song a phone offers to the pool; two phones may offer the same song id.
struct PoolSong {
    std::string owner; // the offering phone's IPv4 host
    std::string songID;
    std::string title;

    std::string id() const { return owner + "|" + songID; }
    bool operator==(const PoolSong&) const = default;
};

} // namespace quillon
