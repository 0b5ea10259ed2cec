/*
 * Pins the helpers for short text fields: numbers to and from lower-case base 36, the character
 * and length rules for different kinds of field, and splitting on a separator.
 */
#include "wire/eco_base36.h"

#include <gtest/gtest.h>

#include <limits>

namespace Eco = quillon::Eco;

TEST(EcoBase36, FormatsAndDecodesNumbers)
{
    const struct {
        int64_t number;
        const char* text;
    } cases[] = {
        { 0, "0" },
        { 35, "z" },
        { 36, "10" },
        { 46655, "zzz" },
        { 123456789, "21i3v9" },
        { 4294967295, "1z141z3" },
        { 4738381338321616895, "zzzzzzzzzzzz" },
    };
    // Each pair is checked both ways. For example, 46655 is 36^3 - 1 and so the last number with
    // three digits, "zzz".
    for (const auto& c : cases) {
        EXPECT_EQ(Eco::base36(c.number), c.text);
        EXPECT_EQ(Eco::decodeBase36(c.text), c.number) << c.text;
    }
    // Formatting covers every non-negative number, though only 12 digits decode.
    EXPECT_EQ(Eco::base36(std::numeric_limits<int64_t>::max()), "1y2p0ij32e8e7");
}

// The limit is on length: "1000000000000" is 36^12, which would fit in int64_t but has 13 digits.
TEST(EcoBase36, DecodeRefusesWhatIsNotOneToTwelveLowerCaseDigits)
{
    for (const char* text : { "", "1000000000000", "zzzzzzzzzzzzz", "A1", "-1", "+1", " 1", "1 ", "1|2", "\xc3\xa9" })
        EXPECT_EQ(Eco::decodeBase36(text), std::nullopt) << text;
    EXPECT_EQ(Eco::decodeBase36("000000000001"), 1); // leading zeros count towards the 12
}

TEST(EcoBase36, IdFormatAndKeyRules)
{
    // An id has exactly four lower-case base-36 characters and a format 1 to 12. A key has 1 to 8
    // and may also hold dots, so "rx.eq" is a key and nothing else here.
    const struct {
        const char* text;
        bool id, base36upTo8, format, key;
    } cases[] = {
        { "", false, false, false, false },
        { "ab12", true, true, true, true },
        { "ab1", false, true, true, true },
        { "ab123", false, true, true, true },
        { "AB12", false, false, false, false },
        { "abcdefgh", false, true, true, true },
        { "abcdefghi", false, false, true, false },
        { "o48m10", false, true, true, true },
        { "abcdefghijkl", false, false, true, false },
        { "abcdefghijklm", false, false, false, false },
        { "rx.eq", false, false, false, true },
        { ".", false, false, false, true },
        { "a-b", false, false, false, false },
        { "a_b", false, false, false, false },
        { "ab 1", false, false, false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Eco::isId(c.text), c.id) << c.text;
        EXPECT_EQ(Eco::isBase36(c.text, 8), c.base36upTo8) << c.text;
        EXPECT_EQ(Eco::isFormat(c.text), c.format) << c.text;
        EXPECT_EQ(Eco::isKey(c.text), c.key) << c.text;
    }
}

// Each separator adds one field, so "a|" gives two and the empty text gives one empty field.
// Callers can thus tell an empty field from an absent one by the count.
TEST(EcoBase36, SplitFieldsKeepsEmptyFields)
{
    using Fields = std::vector<std::string_view>;
    EXPECT_EQ(Eco::splitFields(""), (Fields { "" }));
    EXPECT_EQ(Eco::splitFields("abc"), (Fields { "abc" }));
    EXPECT_EQ(Eco::splitFields("a||b"), (Fields { "a", "", "b" }));
    EXPECT_EQ(Eco::splitFields("a|"), (Fields { "a", "" }));
    EXPECT_EQ(Eco::splitFields("|"), (Fields { "", "" }));
    // A separator passed by the caller replaces the bar, which then counts as ordinary text.
    EXPECT_EQ(Eco::splitFields("fx,dj|x", ','), (Fields { "fx", "dj|x" }));
}
