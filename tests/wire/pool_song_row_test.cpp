#include "wire/pool_song_row.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(PoolSongRow, RoundTrips)
{
    for (const PoolSongRow& row : {
             PoolSongRow { "s1", "Song" },
             PoolSongRow { "7f3a", "A | B" }, // the title may hold bars
             PoolSongRow { " id ", "T\u00e9" }, // the id stays as it is
         }) {
        EXPECT_EQ(PoolSongRow::parse(row.encode()), row) << row.encode();
    }
}

TEST(PoolSongRow, ParseTrimsTheTitleAndRefusesEmptyParts)
{
    EXPECT_EQ(PoolSongRow::parse("s1| \tSong\t "), (PoolSongRow { "s1", "Song" }));
    EXPECT_EQ(PoolSongRow::parse("s1|\u00a0Song"), (PoolSongRow { "s1", "\u00a0Song" })); // spaces and tabs only
    for (const char* text : { "s1", "s1|", "s1| \t ", "|Song", "" })
        EXPECT_EQ(PoolSongRow::parse(text), std::nullopt) << text;
}

} // namespace
} // namespace quillon
