/*
 * Checks the UTF-8 helpers for truncating, repairing, validating, counting and splitting text,
 * mostly through tables of named cases. Truncation is expected to repair the text first and then
 * cut only between grapheme clusters, so its limits apply to the repaired bytes. Repair is also
 * compared with ICU on random byte strings, and validity is checked as "repair changes nothing".
 * Counting and splitting give std::nullopt for invalid text instead of repairing it.
 */
#include "wire/utf8_text.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

struct TruncateCase {
    const char* name;
    std::string text;
    size_t limit;
    std::string expected;
};

TEST(TruncatedToUTF8Bytes, KeepsWholeCharactersWithinTheLimit)
{
    const std::string letters = "a\xC3\xA9\xF0\x9F\x98\x80"; // a, é (2 bytes), 😀 (4 bytes)
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"; // 🇫🇷: two regional indicators
    const std::string eAcute = "e\xCC\x81";                     // e + combining acute: 3 bytes
    // Limits count bytes, but cuts fall between clusters. The flag is 8 bytes, so with "a" in
    // front limit 5 lands between its two indicators and leaves "a", while 9 keeps everything.
    // "ab\xC3" is only 3 bytes, yet limit 4 drops its end, because the repaired text takes 2 + 3 =
    // 5. The split literal "a\xFF" "b" keeps the hex escape from taking in the b.
    const TruncateCase cases[] = {
        { "emoji would pass the limit", letters, 5, "a\xC3\xA9" },
        { "exactly at the limit", letters, 7, letters },
        { "second letter too long", letters, 2, "a" },
        { "limit zero", letters, 0, "" },
        { "first character too long", "\xF0\x9F\x98\x80", 3, "" },
        { "empty text", "", 4, "" },
        { "combining mark stays with its letter", eAcute + "x", 2, "" },
        { "combining cluster fits", eAcute + "x", 3, eAcute },
        { "flag is not split", "a" + flag, 5, "a" },
        { "flag kept whole", "a" + flag, 9, "a" + flag },
        { "CR LF is one character", "a\r\nb", 2, "a" },
        { "invalid byte becomes U+FFFD before cutting", "a\xFF" "b", 10, "a\xEF\xBF\xBD" "b" },
        { "U+FFFD counts three bytes", "a\xFF" "b", 3, "a" },
        { "character cut at the end repairs to three bytes", "ab\xC3", 4, "ab" },
    };
    for (const TruncateCase& c : cases)
        EXPECT_EQ(truncatedToUTF8Bytes(c.text, c.limit), c.expected) << c.name;
}

struct RepairCase {
    const char* name;
    std::string bytes;
    std::string expected;
};

const std::string R = "\xEF\xBF\xBD"; // U+FFFD

TEST(RepairedUTF8, ReplacesEachMaximalSubpart)
{
    // One U+FFFD stands for the longest prefix of a possible character, or for a single byte if
    // there is none. F0 9F 98 therefore gives one, but ED A0 80 gives three, since A0 cannot
    // follow ED. Strings holding U+0000 need an explicit length, or construction would stop at the
    // zero byte.
    const RepairCase cases[] = {
        { "valid text unchanged", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" },
        { "U+0000 kept", std::string("a\0b", 3), std::string("a\0b", 3) },
        { "two-byte character cut at the end", "ab\xC3", "ab" + R },
        { "four-byte character cut after three bytes", "\xF0\x9F\x98", R },
        { "lone continuation bytes", "\x80\xBF", R + R },
        { "overlong two-byte form", "\xC0\x80", R + R },
        { "overlong three-byte form", "\xE0\x80\x80", R + R + R },
        { "surrogate", "\xED\xA0\x80", R + R + R },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R },
        { "bytes that never start a character", "\xF5\xFE\xFF", R + R + R },
        { "lead followed by ASCII", "\xE2\x82" "a", R + "a" },
        { "the standard's example",
          "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
          "a" + R + R + R + "b" + R + "c" + R + R + "d" },
    };
    for (const RepairCase& c : cases) {
        EXPECT_EQ(repairedUTF8(c.bytes), c.expected) << c.name;
        // Repaired output is always valid, so input equals its expected repair exactly when it was
        // valid already.
        EXPECT_EQ(isValidUTF8(c.bytes), c.bytes == c.expected) << c.name;
    }
}

// ICU's converter follows the same replacement practice; random byte strings built from the
// bytes where the rules change must decode alike.
std::string icuRepaired(const std::string& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    // Each input byte yields at most one UTF-16 unit: four-byte characters give two, and a
    // replacement uses up at least one byte. The extra unit leaves room for the terminator.
    std::vector<UChar> utf16(bytes.size() + 1);
    int32_t length = 0;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    // A UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for two
    // units. The bytes 80 BF become two U+FFFD and fill all 6 bytes; the missing terminator is
    // only a warning, which U_SUCCESS accepts.
    std::string utf8(static_cast<size_t>(length) * 3, '\0');
    int32_t utf8Length = 0;
    u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &utf8Length, utf16.data(), length,
                &status);
    EXPECT_TRUE(U_SUCCESS(status));
    utf8.resize(static_cast<size_t>(utf8Length));
    return utf8;
}

TEST(RepairedUTF8, AgreesWithIcuOnRandomBytesAndChangesOnlyInvalidOnes)
{
    const uint8_t interesting[] = { 0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                    0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1,
                                    0xF3, 0xF4, 0xF5, 0xFF };
    // The fixed seed repeats the same inputs on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, std::size(interesting) - 1);
    std::uniform_int_distribution<size_t> length(0, 10);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(length(random), '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(interesting[pick(random)]);
        const std::string repaired = icuRepaired(bytes);
        // ASSERT stops at the first mismatch instead of reporting up to 20000 of them.
        ASSERT_EQ(repairedUTF8(bytes), repaired) << testing::PrintToString(bytes);
        ASSERT_EQ(isValidUTF8(bytes), repaired == bytes) << testing::PrintToString(bytes);
    }
}

TEST(GraphemeCount, CountsUserPerceivedCharactersOfValidText)
{
    const struct {
        const char* name;
        std::string text;
        std::optional<size_t> count;
    } cases[] = {
        { "empty", "", 0 },
        { "letters of one to four bytes", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4 },
        { "combining mark joins its letter", "e\xCC\x81x", 2 },
        { "flag of two regional indicators", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1 },
        { "CR LF is one", "a\r\nb", 3 },
        { "U+0000 counts", std::string("a\0b", 3), 3 },
        { "character cut at the end", "ab\xC3", std::nullopt },
        { "surrogate", "\xED\xA0\x80", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.name;
}

TEST(GraphemeClusters, SplitsValidTextIntoUserPerceivedCharacters)
{
    using Clusters = std::vector<std::string_view>;
    // Empty text is valid and yields an empty list, which differs from std::nullopt.
    EXPECT_EQ(graphemeClusters(""), Clusters {});
    // The parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(graphemeClusters("e\xCC\x81x"), (Clusters { "e\xCC\x81", "x" }));
    EXPECT_EQ(graphemeClusters("a\r\nb"), (Clusters { "a", "\r\n", "b" }));
    EXPECT_EQ(graphemeClusters("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7|"),
              (Clusters { "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "|" }));
    EXPECT_EQ(graphemeClusters("ab\xC3"), std::nullopt);
}

} // namespace
} // namespace quillon
