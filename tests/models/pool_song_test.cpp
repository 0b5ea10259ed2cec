#include "models/pool_song.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillon {
namespace {

// "xvdm" is the owner id derived from "192.168.1.20"; "ab12" is the device id of the live sync
// peer at 192.168.1.30.
TEST(PoolSongTest, QueueItemsFindTheSongOfALivePeerOrOfADerivedOwner)
{
    const std::vector<PoolSong> songs {
        { "192.168.1.20", "aaaaaa", "Phone song" },
        { "192.168.1.30", "bbbbbb", "Peer song" },
        { "192.168.1.30", "aaaaaa", "Peer song, same id" },
    };
    const std::vector<EcoSync::PeerCaps> peers { { .ip = "192.168.1.30", .id = "ab12" } };
    struct Case {
        std::vector<EcoSync::PeerCaps> peers;
        std::string ownerId;
        std::string songId;
        std::optional<std::string> title;
    };
    const std::vector<Case> cases {
        { {}, "xvdm", "aaaaaa", "Phone song" },
        { peers, "ab12", "bbbbbb", "Peer song" },
        { peers, "ab12", "aaaaaa", "Peer song, same id" },
        // Without the peer live (or with another id) its songs have no owner id to match.
        { {}, "ab12", "bbbbbb", std::nullopt },
        { peers, "cd34", "bbbbbb", std::nullopt },
        // The owner is right, the song is not there.
        { peers, "xvdm", "bbbbbb", std::nullopt },
    };
    for (const Case& c : cases) {
        const auto song = findPoolSong(songs, c.peers, c.ownerId, c.songId);
        EXPECT_EQ(song ? std::optional(song->title) : std::nullopt, c.title) << c.ownerId << " " << c.songId;
    }
}

TEST(PoolSongTest, TheFirstMatchingSongWins)
{
    // A live peer whose device id happens to equal the id derived from another phone's address:
    // both phones' songs match, the earlier one in the pool is taken.
    const std::vector<EcoSync::PeerCaps> peers { { .ip = "192.168.1.30", .id = "xvdm" } };
    const std::vector<PoolSong> songs { { "192.168.1.20", "cccccc", "First" }, { "192.168.1.30", "cccccc", "Second" } };
    EXPECT_EQ(findPoolSong(songs, peers, "xvdm", "cccccc")->title, "First");
    const std::vector<PoolSong> swapped { songs[1], songs[0] };
    EXPECT_EQ(findPoolSong(swapped, peers, "xvdm", "cccccc")->title, "Second");
}

} // namespace
} // namespace quillon
