/*
 * Checks that a title survives encode and parse whole, with no trimming and no splitting at bars
 * or commas, and that an empty text reads as the empty title.
 */
#include "wire/now_playing_title.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(NowPlayingTitle, RoundTripsAndAnEmptyTextIsNoTitle)
{
    for (const NowPlayingTitle& title : {
             NowPlayingTitle { "Song \u00e9" },
             NowPlayingTitle { " padded | odd, " }, // taken as it stands
             NowPlayingTitle {},
         }) {
        EXPECT_EQ(NowPlayingTitle::parse(title.encode()), title) << title.encode();
    }
    EXPECT_EQ(NowPlayingTitle::parse(""), NowPlayingTitle {});
}

} // namespace
} // namespace quillon
