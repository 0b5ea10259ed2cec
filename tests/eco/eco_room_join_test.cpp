/*
 * Checks the text a device sends to join a room: code, id, name and a one-letter kind, separated
 * by bars. Names are cleaned and shortened when encoding but only checked for length when parsing,
 * so the two directions are tested apart.
 */
#include "eco/eco_room_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

using EcoRoom::Join;

TEST(EcoRoomJoin, EncodesWithASanitisedNameAndParsesBack)
{
    EXPECT_EQ((Join { "ABC102", "ab12", "Ann|Bo", 'r' }.encode()), "ABC102|ab12|AnnBo|r");
    EXPECT_EQ(Join::parse("ABC102|ab12|AnnBo|r"), (Join { "ABC102", "ab12", "AnnBo", 'r' }));
    EXPECT_EQ(Join::parse("ABC102|ab12||d"), (Join { "ABC102", "ab12", "", 'd' }));
    // Received names are used as they come, within 24 bytes.
    EXPECT_EQ(Join::parse("ABC102|ab12| A,b |c"), (Join { "ABC102", "ab12", " A,b ", 'c' }));
    const Join longest { "ZZZZZZ", "zzzz", std::string(40, 'n'), 'c' };
    // 6 + 4 + 24 + 1 plus three bars = 38, with the name cut from 40 to 24 bytes.
    EXPECT_EQ(longest.encode()->size(), 38u);
}

TEST(EcoRoomJoin, RefusesBrokenFields)
{
    EXPECT_EQ((Join { "ABC102", "ab12", "Ann", 'x' }.encode()), std::nullopt);
    EXPECT_EQ((Join { "abc102", "ab12", "Ann", 'r' }.encode()), std::nullopt);
    EXPECT_EQ((Join { "ABC102", "ab1", "Ann", 'r' }.encode()), std::nullopt);
    // The kind must be exactly one known letter and the last field, the id is lower case, and the
    // code must already be normalised.
    for (const std::string& text : std::vector<std::string> { "ABC102|ab12|Ann|rr", "ABC102|AB12|Ann|r", "ABC102|ab12|" + std::string(25, 'a') + "|r",
                                    "abc102|ab12|Ann|r", "ABC102|ab12|Ann|", "ABC102|ab12|Ann", "ABC102|ab12|Ann|r|",
                                    "ABC102|ab12|Ann|x" })
        EXPECT_EQ(Join::parse(text), std::nullopt) << text;
    // 24 bytes is the longest name accepted; the list above holds the same text with 25.
    EXPECT_NE(Join::parse("ABC102|ab12|" + std::string(24, 'a') + "|r"), std::nullopt);
}

} // namespace
} // namespace quillon
