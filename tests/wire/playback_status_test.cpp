/*
 * Checks a status text of two pieces split at a comma, the play state and the volume, either of
 * which may be absent. Each piece is read by itself, so one that cannot be read is left empty
 * without spoiling the other.
 */
#include "wire/playback_status.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(PlaybackStatus, RoundTrips)
{
    for (const PlaybackStatus& status : {
             PlaybackStatus { true, 35 },
             PlaybackStatus { false, 0 },
             PlaybackStatus { true, std::nullopt },
             PlaybackStatus { std::nullopt, 250 }, // reported volumes have no range
             PlaybackStatus { std::nullopt, -3 },
             PlaybackStatus {},
         }) {
        EXPECT_EQ(PlaybackStatus::parse(status.encode()), status) << status.encode();
    }
    // A round trip alone would also pass if encode and parse changed together; this pins the text
    // itself.
    EXPECT_EQ((PlaybackStatus { true, 35 }).encode(), "playing,35");
}

TEST(PlaybackStatus, TakesEachPartThatReads)
{
    const struct {
        const char* text;
        PlaybackStatus expected;
    } cases[] = {
        { "paused", { false, std::nullopt } },
        { ",35", { std::nullopt, 35 } },
        { "playing,loud", { true, std::nullopt } },
        { "PLAYING,+7", { std::nullopt, 7 } }, // the words are exact
        { "playing,,40", { true, std::nullopt } }, // the volume is the second piece
        { "paused,12,x", { false, 12 } },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaybackStatus::parse(c.text), c.expected) << c.text;
}

} // namespace
} // namespace quillon
