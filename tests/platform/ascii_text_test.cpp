/*
 * Table-driven checks of byte-wise text helpers: trimming at both ends by a fixed or a given set
 * of bytes, and ASCII lower-casing.
 */
#include "platform/ascii_text.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(AsciiText, TrimsOnlySpacesAndTabsAtTheEnds)
{
    const struct {
        std::string_view text;
        std::string_view trimmed;
    } cases[] = {
        { " \t Bob \t", "Bob" },
        { "a b", "a b" },
        { " \t ", "" },
        { "", "" },
        { "\nBob\n", "\nBob\n" },            // line breaks are content
        { "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0" }, // so is a no-break space
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimmedSpacesAndTabs(c.text), c.trimmed) << c.text;
}

TEST(AsciiText, TrimsTheGivenBytesOnly)
{
    // Explicit lengths keep the embedded NULs: a view made from the bare literal would end at the
    // first one, leaving that row an empty text.
    const struct {
        std::string_view text;
        std::string_view bytes;
        std::string_view trimmed;
    } cases[] = {
        { " \tkey ", " ", "\tkey" },
        { std::string_view("\0\0a\0b\0", 6), std::string_view("\0", 1), std::string_view("a\0b", 3) },
        { "xyx", "xy", "" },
        { "abc", "", "abc" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimmedOf(c.text, c.bytes), c.trimmed) << c.text;
}

TEST(AsciiText, LowerCasesOnlyAsciiLetters)
{
    // The signs at the end are the neighbours of the letter ranges: @ and [ enclose A to Z, ` and
    // { enclose a to z.
    EXPECT_EQ(asciiLowercased("YES, Mixed 09@[`{"), "yes, mixed 09@[`{");
    EXPECT_EQ(asciiLowercased("\xC3\x84PFEL"), "\xC3\x84pfel"); // Ä stays: only A to Z change
    EXPECT_EQ(asciiLowercased(std::string_view("A\0B", 3)), std::string("a\0b", 3));
    static_assert(asciiLowercased('Q') == 'q' && asciiLowercased('@') == '@' && asciiLowercased('[') == '[');
}

} // namespace
} // namespace quillon
