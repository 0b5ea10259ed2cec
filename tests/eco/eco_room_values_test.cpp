/*
 * Checks the small value rules that room messages are built from: room codes, member names, IPv4
 * addresses, owner and song ids, the roster digest and the index/total pair. The strict checks
 * accept only the exact wire form, while normalizeCode() and sanitizeName() turn loosely typed
 * text into an accepted one.
 */
#include "eco/eco_room_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

using namespace EcoRoom;

TEST(EcoRoomCode, MakeCodeWritesSixGroupsOfFiveBitsHighestFirst)
{
    EXPECT_EQ(makeCode(0), "000000");
    EXPECT_EQ(makeCode((1u << 30) - 1), "ZZZZZZ");
    // The groups of 123456789 are 3, 21, 23, 19, 8 and 21. Digits stand for themselves and the
    // letters from A = 10 leave out I, L, O and U, so 21 is N, 23 is Q and 19 is K.
    EXPECT_EQ(makeCode(123456789), "3NQK8N");
    EXPECT_EQ(makeCode((uint64_t { 0xFF } << 30) | 123456789), "3NQK8N"); // bits above 29 ignored
}

TEST(EcoRoomCode, ValidCodeIsTheExactWireForm)
{
    EXPECT_TRUE(isValidCode("ABC102"));
    EXPECT_TRUE(isValidCode(makeCode(987654321)));
    // ABCO02 is refused here although normalizeCode() reads O as 0.
    for (const char* text : { "abc102", "ABC-102", "ABCO02", "ABC10", "ABC1022", "ABCU02", "ABC 02", "" })
        EXPECT_FALSE(isValidCode(text)) << text;
}

TEST(EcoRoomCode, NormalizeReadsWhatPeopleType)
{
    const struct {
        std::string typed;
        std::optional<std::string> code;
    } cases[] = {
        { "  abc-1o2\n", "ABC102" },
        { "ab c1 02", "ABC102" },
        { " ABC 102 ", "ABC102" },
        { "abc1O2", "ABC102" },
        { "il0o-zz", "1100ZZ" },
        { "\t\u3000abc102\r\n", "ABC102" }, // any white space or line break at the ends
        { "\xC4\xB1" "bc102", "1BC102" },     // dotless i upper-cases to I, read as 1
        { "ABC1022", std::nullopt },
        { "ABC-10", std::nullopt },
        { "ABCU02", std::nullopt },
        { "ABC10", std::nullopt },
        { "ab\tc102", std::nullopt },            // a tab inside is no separator
        { "\xC3\x9F" "bc102", std::nullopt },    // "ß" upper-cases to two characters
        { "\xC3\xA9" "bc102", std::nullopt },    // accented letter
        { "e\xCC\x81" "bc102", std::nullopt },   // e with a combining accent is one character
        { "abc10\xFF", std::nullopt },           // ill-formed byte: U+FFFD
        { std::string(200, '-') + "abc102", "ABC102" },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeCode(c.typed), c.code) << c.typed;
}

TEST(EcoRoomName, SanitizeRemovesSeparatorsAndControlsTrimsAndCuts)
{
    const std::string threeBytes = "\xE2\x82\xAC"; // €
    std::string tenEuros;
    for (int i = 0; i < 10; ++i)
        tenEuros += threeBytes;
    // The ends are trimmed before the cut to 24 bytes: 22 letters and " bcd" are 26 bytes after
    // trimming and lose the final two. Bytes count, not characters, so e with its combining accent
    // takes 3 and leaves room for 21 letters.
    const struct {
        std::string text;
        std::string name;
    } cases[] = {
        { "Ann|Bo, Cy", "AnnBo Cy" },
        { std::string(30, 'a'), std::string(24, 'a') },
        { tenEuros, tenEuros.substr(0, 24) },
        { "\tAnn\r\n\x7F Bo\x01", "Ann Bo" },
        { "\xE3\x80\x80 Ann \xC2\xA0", "Ann" },               // space separators trimmed at both ends
        { "\xE2\x80\xA8" "Ann", "\xE2\x80\xA8" "Ann" },       // U+2028 is kept and not trimmed
        { " " + std::string(22, 'a') + " bcd ", std::string(22, 'a') + " b" }, // trimmed, then cut
        { "|\xCC\x81" "Ann", "Ann" },                         // a separator with a mark goes whole
        { "Ann\xFF", "Ann\xEF\xBF\xBD" },                     // repaired, not dropped
        { "e\xCC\x81" + std::string(23, 'a'), "e\xCC\x81" + std::string(21, 'a') },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizeName(c.text, kMaxNameBytes), c.name) << c.text;
    // A cut that leaves a space keeps it.
    EXPECT_EQ(sanitizeName(std::string(23, 'a') + " bc", 24), std::string(23, 'a') + " ");
}

TEST(EcoRoomValues, IPv4IsFourDottedDecimalParts)
{
    // A part may have leading zeros up to three digits, so 010 passes and 0004 does not.
    for (const char* text : { "192.168.1.20", "0.0.0.0", "010.001.0.9", "255.255.255.255" })
        EXPECT_TRUE(isValidIPv4(text)) << text;
    for (const char* text : { "256.1.1.1", "1.2.3", "1.2.3.4.", "1..2.3", "1.2.3.0004", "+1.2.3.4", " 1.2.3.4",
                              "1.2.3.a", "", "1.2.3.4.5" })
        EXPECT_FALSE(isValidIPv4(text)) << text;
}

TEST(EcoRoomValues, OwnerAndSongIds)
{
    EXPECT_TRUE(isOwnerId("ab12"));
    EXPECT_TRUE(isOwnerId("xvdm"));
    for (const char* text : { "AB12", "ab1", "ab123", "ab-2" })
        EXPECT_FALSE(isOwnerId(text)) << text;
    EXPECT_TRUE(isValidSongId("c0ffee"));
    for (const char* text : { "C0FFEE", "c0ffe", "c0ffee0", "c0ffeg" })
        EXPECT_FALSE(isValidSongId(text)) << text;
}

TEST(EcoRoomValues, OwnerIdHashesUtf16Units)
{
    EXPECT_EQ(ownerId("192.168.1.20"), "xvdm");
    EXPECT_EQ(ownerId("abc"), "x2ci");
    EXPECT_EQ(ownerId(""), "x000");
    // Outside the BMP a character is two UTF-16 units.
    EXPECT_TRUE(isOwnerId(ownerId("\xF0\x9F\x98\x80")));
    EXPECT_NE(ownerId("\xF0\x9F\x98\x80"), ownerId("\xEF\xBF\xBD"));
}

TEST(EcoRoomValues, RosterDigestIgnoresOrder)
{
    EXPECT_EQ(rosterDigest({}), 18652613);
    EXPECT_EQ(rosterDigest({ "ab12", "zz00" }), 629795585);
    EXPECT_EQ(rosterDigest({ "zz00", "ab12" }), 629795585);
    // A repeated id changes the digest, so the list is not reduced to a set.
    EXPECT_NE(rosterDigest({ "ab12" }), rosterDigest({ "ab12", "ab12" }));
    EXPECT_NE(rosterDigest({ "ab12zz00" }), rosterDigest({ "ab12", "zz00" })); // ids are delimited
}

TEST(EcoRoomValues, IndexAndTotalAreTwoShortBase36Numbers)
{
    EXPECT_EQ(parseIndexAndTotal("1/3"), std::make_pair(1, 3));
    // rr is 27 * 36 + 27 = 999.
    EXPECT_EQ(parseIndexAndTotal("0/rr"), std::make_pair(0, 999));
    for (const char* text : { "1/3/", "1", "/3", "1/", "001/3", "A/3", "1/3 " })
        EXPECT_EQ(parseIndexAndTotal(text), std::nullopt) << text;
}

} // namespace
} // namespace quillon
