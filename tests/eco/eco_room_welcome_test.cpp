/*
 * Checks the welcome text, a room code, an owner id and two base 36 numbers between separators.
 * Encoding keeps to the limits of parsing, so out-of-range numbers are refused on both sides.
 */
#include "eco/eco_room_welcome.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using namespace EcoRoom;

TEST(EcoRoomWelcome, EncodesNumbersInBase36AndParsesBack)
{
    const Welcome welcome { "ABC102", "ab12", 2, 629795585 };
    EXPECT_EQ(encodeWelcome(welcome), "ABC102|ab12|2|aeypdt");
    EXPECT_EQ(parseWelcome("ABC102|ab12|2|aeypdt"), welcome);
    // Three digits reach 36^3 - 1 = 46655 and six reach 36^6 - 1 = 2176782335.
    EXPECT_EQ(parseWelcome("ABC102|ab12|zzz|zzzzzz"), (Welcome { "ABC102", "ab12", 46655, 2176782335 }));
}

TEST(EcoRoomWelcome, RefusesBrokenFields)
{
    EXPECT_EQ(encodeWelcome({ "ABC102", "ab12", -1, 0 }), std::nullopt);
    EXPECT_EQ(encodeWelcome({ "ABC102", "ab12", 0, -1 }), std::nullopt);
    EXPECT_EQ(encodeWelcome({ "abc102", "ab12", 0, 0 }), std::nullopt);
    EXPECT_EQ(encodeWelcome({ "ABC102", "AB12", 0, 0 }), std::nullopt);
    // Nothing a receiver could not read goes out.
    EXPECT_EQ(encodeWelcome({ "ABC102", "ab12", 46656, 0 }), std::nullopt);
    // One more than zzzzzz would need a seventh digit, 1000000, which the parser refuses below;
    // likewise 46656 would be 1000.
    EXPECT_EQ(encodeWelcome({ "ABC102", "ab12", 0, 2176782336 }), std::nullopt);
    for (const char* text : { "ABC102|ab12|1000|1", "ABC102|ab12|1|1000000", "ABC102|ab12||1", "ABC102|ab12|1|",
                              "ABC102|ab12|1|1|", "ABC102|ab12|A|1", "ABC-102|ab12|1|1" })
        EXPECT_EQ(parseWelcome(text), std::nullopt) << text;
}

} // namespace
} // namespace quillon
