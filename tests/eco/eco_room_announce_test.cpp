/*
 * Checks the bar-separated text of a room announcement both ways: what encode() writes or refuses,
 * and what parse() accepts.
 */
#include "eco/eco_room_announce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

using EcoRoom::Announce;

TEST(EcoRoomAnnounce, EncodesAndParsesBack)
{
    const Announce open { "ABC102", "ab12", 5, true, "Ann" };
    EXPECT_EQ(open.encode(), "ABC102|ab12|5|o|Ann");
    EXPECT_EQ(Announce::parse("ABC102|ab12|5|o|Ann"), open);
    // The 999 limit binds only the sender.
    EXPECT_EQ(Announce::parse("ABC102|ab12|zzz|l|"), (Announce { "ABC102", "ab12", 46655, false, "" }));
    // The name is cut to 24 bytes and 999 is "rr" in base 36, so the size is 6 + 4 + 2 + 1 + 24
    // plus four bars = 41.
    EXPECT_EQ((Announce { "ZZZZZZ", "zzzz", 999, false, std::string(30, 'n') }.encode()->size()), 41u);
}

TEST(EcoRoomAnnounce, RefusesBrokenFields)
{
    EXPECT_EQ((Announce { "ABC102", "ab12", 1000, true, "" }.encode()), std::nullopt);
    EXPECT_EQ((Announce { "ABC102", "ab12", -1, true, "" }.encode()), std::nullopt);
    EXPECT_EQ((Announce { "ABC10", "ab12", 1, true, "" }.encode()), std::nullopt);
    // In base 36, "1000" is 46656, one more than "zzz". The others have an upper-case flag, no
    // name field, an empty number and a name of 25 bytes.
    for (const std::string& text : std::vector<std::string> { "ABC102|ab12|1000|o|", "ABC102|ab12|1|O|", "ABC102|ab12|1|o", "ABC102|ab12||o|",
                                    "ABC102|ab12|1|o|" + std::string(25, 'n') })
        EXPECT_EQ(Announce::parse(text), std::nullopt) << text;
}

} // namespace
} // namespace quillon
