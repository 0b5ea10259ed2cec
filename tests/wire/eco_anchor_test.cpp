/*
 * Pins the text form of an anchor: four fields joined by bars, with the two numbers in base 36.
 * encode and parse refuse the same kinds of broken field, so a record that encodes can be read
 * back.
 */
#include "wire/eco_anchor.h"

#include <gtest/gtest.h>

using quillon::Eco::Anchor;

TEST(EcoAnchor, EncodesAndParsesBack)
{
    const Anchor anchor { "abc", 0, 123456789, "o48m10" };
    ASSERT_EQ(anchor.encode(), "abc|0|21i3v9|o48m10");
    EXPECT_EQ(Anchor::parse("abc|0|21i3v9|o48m10"), anchor);

    // Both numbers are 36^12 - 1, the largest that twelve base-36 digits can hold, and both texts
    // have their greatest length, 8 and 12 characters.
    const Anchor widest { "zzzzzzzz", 4738381338321616895, 4738381338321616895, "zzzzzzzzzzzz" };
    const auto text = widest.encode();
    ASSERT_TRUE(text);
    EXPECT_EQ(Anchor::parse(*text), widest);
}

TEST(EcoAnchor, ParseRefusesBrokenTexts)
{
    for (const char* text : {
             "abc|0|21i3v9", // 3 fields
             "abc|0|21i3v9|o48m10|", // 5 fields
             "abc|0|21i3v9|o48m10abcdefg", // fmt of 13 characters
             "abc|0|21i3v9|o48-m10",
             "abc|0|21i3v9|", // empty fmt
             "|0|21i3v9|o48m10", // empty sid
             "abcdefghi|0|21i3v9|o48m10", // sid of 9
             "ABC|0|21i3v9|o48m10",
             "abc||21i3v9|o48m10", // empty seq0
             "abc|-1|21i3v9|o48m10",
             "abc|0|1000000000000|o48m10", // 13 digits
             "abc|0|21I3V9|o48m10",
             "",
         })
        EXPECT_EQ(Anchor::parse(text), std::nullopt) << text;
}

// Each record breaks one rule: sid must be 1 to 8 lower-case base-36 characters, fmt 1 to 12 of
// them, and neither number may be negative.
TEST(EcoAnchor, EncodeRefusesBrokenRecords)
{
    for (const Anchor& anchor : {
             Anchor { "", 0, 0, "o48m10" },
             Anchor { "abcdefghi", 0, 0, "o48m10" },
             Anchor { "Abc", 0, 0, "o48m10" },
             Anchor { "abc", -1, 0, "o48m10" },
             Anchor { "abc", 0, -1, "o48m10" },
             Anchor { "abc", 0, 0, "" },
             Anchor { "abc", 0, 0, "o48m10abcdefg" },
             Anchor { "abc", 0, 0, "o48-m10" },
         })
        EXPECT_EQ(anchor.encode(), std::nullopt) << anchor.sid << " " << anchor.fmt;
}
