/*
 * Checks the text form of a register, key|version|writer|value with the version in base 36, and
 * the digest over a list of registers. parse and encode do not share all limits: both hold the
 * value to 36 user-perceived characters, but only encode also holds the whole text to 60 bytes.
 * The constants before the tests build values whose characters take several bytes, so that the two
 * limits can be told apart.
 */
#include "wire/eco_register.h"

#include <gtest/gtest.h>

#include <vector>

namespace Eco = quillon::Eco;
using Eco::Register;

namespace {

std::string repeat(std::string_view piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

const std::string kCombinedE = "e\xcc\x81"; // e + combining acute: one character, 3 bytes
const std::string kPrecomposedE = "\xc3\xa9"; // one character, 2 bytes
const std::string kFlag = "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"; // two regional indicators
const std::string kFamily = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"; // ZWJ sequence

} // namespace

// A version of 3 looks the same in decimal and in base 36; "zzzzzz" shows the base, as 36^6 - 1 =
// 2176782335, the highest version six digits hold.
TEST(EcoRegister, EncodesAndParsesBack)
{
    const Register reg { "fx", 3, "ab12", "on" };
    ASSERT_EQ(reg.encode(), "fx|3|ab12|on");
    EXPECT_EQ(Register::parse("fx|3|ab12|on"), reg);
    EXPECT_EQ(Register::parse("fx|0|ab12|~"), (Register { "fx", 0, "ab12", "~" })); // a deletion
    EXPECT_EQ(Register::parse("rx.eq|zzzzzz|zz00|a b"), (Register { "rx.eq", 2176782335, "zz00", "a b" }));
}

TEST(EcoRegister, ValuesCountUserPerceivedCharacters)
{
    // The limit counts neither bytes nor code points: 36 times kFamily is 648 bytes and 180 code
    // points, yet 36 characters.
    const struct {
        std::string value;
        bool valid;
    } cases[] = {
        { repeat("a", 36), true },
        { repeat("a", 37), false },
        { repeat(kCombinedE, 36), true }, // 108 bytes: the parser does not limit bytes
        { repeat(kCombinedE, 37), false },
        { repeat(kFlag, 36), true },
        { repeat(kFamily, 36), true },
        { repeat("a", 35) + "\r\n", true }, // CR LF is one character
        { repeat("a", 36) + "\r\n", false },
        { "", false },
        // Ill-formed UTF-8 is no text; the framing never hands it on.
        { "\xff", false },
        { "a\xc3", false },
        { "\xed\xa0\x80", false }, // an encoded surrogate
        { "\xc0\xaf", false }, // overlong
    };
    for (const auto& c : cases)
        EXPECT_EQ(Register::parse("fx|1|ab12|" + c.value).has_value(), c.valid) << c.value;
}

TEST(EcoRegister, ParseRefusesBrokenFields)
{
    for (const char* text : {
             "fx|1|ab12|", // empty value
             "FX|1|ab12|on",
             "fx|1234567|ab12|on", // 7-digit version
             "fx||ab12|on",
             "fx|A|ab12|on",
             "fx|1|ab1|on",
             "fx|1|AB12|on",
             "|1|ab12|on",
             "abcdefghi|1|ab12|on",
             "fx|1|ab12",
             "fx|1|ab12|on|",
             "fx|1|ab12|a|b",
         })
        EXPECT_EQ(Register::parse(text), std::nullopt) << text;
}

TEST(EcoRegister, EncodeChecksFieldsAndTheSixtyByteLimit)
{
    // 21 bytes of key, version, writer and separators leave 39 for the value.
    const std::string fits = repeat("a", 33) + repeat(kPrecomposedE, 3);
    // Still 36 characters, but 32 + 4 * 2 = 40 bytes, so the whole text would be 61 bytes and only
    // the byte limit can refuse it.
    const std::string over = repeat("a", 32) + repeat(kPrecomposedE, 4);
    const auto longest = Register { "abcdefgh", 2176782335, "ab12", fits }.encode();
    // Asserted, since the next lines dereference it.
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->size(), 60u);
    EXPECT_EQ(Register::parse(*longest), (Register { "abcdefgh", 2176782335, "ab12", fits }));

    // Each entry breaks a rule and must give nullopt rather than a cut or repaired text; a bar in
    // the value, for one, would read back as a fifth field.
    for (const Register& reg : {
             Register { "abcdefgh", 2176782335, "ab12", over },
             Register { "fx", 1, "ab12", repeat(kCombinedE, 36) }, // 36 characters but 108 bytes
             Register { "fx", 2176782336, "ab12", "on" }, // 7 digits
             Register { "fx", -1, "ab12", "on" },
             Register { "FX", 1, "ab12", "on" },
             Register { "fx", 1, "ab1", "on" },
             Register { "fx", 1, "ab12", "" },
             Register { "fx", 1, "ab12", "o|n" },
             Register { "fx", 1, "ab12", repeat("a", 37) },
             Register { "fx", 1, "ab12", "\xff" },
         })
        EXPECT_EQ(reg.encode(), std::nullopt) << reg.key << " " << reg.ver << " " << reg.value;
}

TEST(EcoRegisterDigest, SummarisesKeysVersionsAndWritersInAnyOrder)
{
    EXPECT_EQ(Eco::registerDigest({}), "0");

    const Register fx { "fx", 3, "ab12", "on" };
    const Register dj { "dj", 10, "zz00", "shuffle" };
    EXPECT_EQ(Eco::registerDigest(std::vector { fx, dj }), "1fa0u42");
    EXPECT_EQ(Eco::registerDigest(std::vector { dj, fx }), "1fa0u42");

    // The digest leaves the value out: two lists that differ only in a value look alike, so a new
    // value goes unseen unless another field changes with it.
    Register otherValue = fx;
    otherValue.value = "off";
    EXPECT_EQ(Eco::registerDigest(std::vector { dj, otherValue }), "1fa0u42");
    Register otherVersion = fx;
    otherVersion.ver = 4;
    EXPECT_NE(Eco::registerDigest(std::vector { dj, otherVersion }), "1fa0u42");
}
