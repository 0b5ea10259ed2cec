/*
 * Checks the text form of pairs and quads of numbers: lower-case base-36 fields joined by bars,
 * with negative numbers refused in both directions.
 */
#include "wire/eco_probe_text.h"

#include <gtest/gtest.h>

namespace Eco = quillon::Eco;

TEST(EcoProbeText, EncodesAndParsesQuads)
{
    EXPECT_EQ(Eco::encodeIntQuad({ 1, 35, 36, 123456789 }), "1|z|10|21i3v9");
    EXPECT_EQ(Eco::parseIntQuad("1|z|10|21i3v9"), (std::array<int64_t, 4> { 1, 35, 36, 123456789 }));
    for (const std::array<int64_t, 4>& numbers : { std::array<int64_t, 4> { -1, 0, 0, 0 }, { 0, 0, 0, -1 } })
        EXPECT_EQ(Eco::encodeIntQuad(numbers), std::nullopt);
}

TEST(EcoProbeText, ParsesPairs)
{
    // Twelve digits are the most a field may have: twelve z are 36^12 - 1, which fits an int64_t,
    // and "1000000000000" below, 36^12, is refused.
    EXPECT_EQ(Eco::parseIntPair("a|zzzzzzzzzzzz"), (std::array<int64_t, 2> { 10, 4738381338321616895 }));
}

TEST(EcoProbeText, RefusesAnyOtherFieldCountOrDigit)
{
    for (const char* text : { "", "a", "a|", "|a", "a|b|c", "A|b", "a|-1", "a|1000000000000" })
        EXPECT_EQ(Eco::parseIntPair(text), std::nullopt) << text;
    for (const char* text : { "1|2|3", "1|2|3|4|", "1|2|3|4|5", "1|2||4", "1|2|3|Z" })
        EXPECT_EQ(Eco::parseIntQuad(text), std::nullopt) << text;
}
