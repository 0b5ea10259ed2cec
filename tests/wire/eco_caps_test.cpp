/*
 * Pins the text form of a capability record: a decimal protocol, a platform letter, a hexadecimal
 * number and a four-character id, with a closing `r` when the flag is set. parse accepts more than
 * encode writes, such as leading zeros, and reads the hexadecimal number as signed 32-bit, so not
 * every parsed record can be encoded again.
 */
#include "wire/eco_caps.h"

#include <gtest/gtest.h>

#include <limits>

using quillon::Eco::Caps;

TEST(EcoCaps, EncodesTheMacsCapabilities)
{
    // 271 is 256 + 15, hence 10f.
    EXPECT_EQ((Caps { 1, 'm', 271, "ab12", false }).encode(), "1|m|10f|ab12");
    EXPECT_EQ((Caps { 1, 'm', 271, "ab12", true }).encode(), "1|m|10f|ab12|r");
    EXPECT_EQ((Caps { 0, 'a', 0, "0000", false }).encode(), "0|a|0|0000");
    // The largest values that encode accepts. The text reads back with -1 in place of 4294967295,
    // because parse takes the top bit as a sign.
    EXPECT_EQ((Caps { 99, 'h', 4294967295, "zzzz", false }).encode(), "99|h|ffffffff|zzzz");
}

TEST(EcoCaps, ParsesValidTexts)
{
    const struct {
        const char* text;
        Caps caps;
    } cases[] = {
        { "1|m|10f|ab12", { 1, 'm', 271, "ab12", false } },
        { "1|m|10f|ab12|r", { 1, 'm', 271, "ab12", true } },
        { "01|i|0|ab12", { 1, 'i', 0, "ab12", false } },
        { "99|t|00000001|zzzz", { 99, 't', 1, "zzzz", false } },
        { "0|w|7fffffff|0000", { 0, 'w', 2147483647, "0000", false } },
        // The low 32 bits are a signed number.
        { "1|a|ffffffff|ab12", { 1, 'a', -1, "ab12", false } },
        { "1|h|80000000|ab12", { 1, 'h', -2147483648, "ab12", false } },
    };
    for (const auto& c : cases) {
        const auto parsed = Caps::parse(c.text);
        EXPECT_EQ(parsed, c.caps) << c.text;
        // encode refuses negative caps, so without this condition the cases with the top bit set
        // would dereference an empty optional.
        if (parsed && parsed->caps >= 0) {
            // Records are compared, not texts, since "01|i|0|ab12" is written back as
            // "1|i|0|ab12".
            EXPECT_EQ(Caps::parse(*parsed->encode()), parsed) << c.text;
        }
    }
}

TEST(EcoCaps, ParseRefusesBrokenTexts)
{
    for (const char* text : {
             "1|m|10F|ab12", // upper-case hexadecimal
             "100|m|1|ab12", // 3-digit protocol
             "1|x|1|ab12",
             "1|m|1|ab12|x",
             "1|m|1|ab12|R",
             "1|m|1|ab12|r|",
             "1|m|123456789|ab12", // 9 hexadecimal digits
             "1|m|1|ab1",
             "1|m|1|AB12",
             "1|m||ab12",
             "|m|1|ab12",
             "1||1|ab12",
             "1|mi|1|ab12",
             "-1|m|1|ab12",
             "+1|m|1|ab12",
             "1|m|-1|ab12",
             "1|m|+1|ab12",
             "1|m|0x1|ab12",
             "1|m|1",
             "",
         })
        EXPECT_EQ(Caps::parse(text), std::nullopt) << text;
    // The length of 10 is needed to carry the zero byte as the platform; otherwise the view would
    // end after "1|" and fail for lack of fields instead.
    EXPECT_EQ(Caps::parse(std::string_view("1|\0|1|ab12", 10)), std::nullopt);
}

TEST(EcoCaps, EncodeRefusesBrokenRecords)
{
    // caps must lie between 0 and 4294967295. The shift is done in int64_t because 1 << 32 does
    // not fit a 32-bit int.
    for (const Caps& caps : {
             Caps { 100, 'm', 1, "ab12", false },
             Caps { -1, 'm', 1, "ab12", false },
             Caps { 1, 'x', 1, "ab12", false },
             Caps { 1, 'M', 1, "ab12", false },
             Caps { 1, 0, 1, "ab12", false },
             Caps { 1, 'm', -1, "ab12", false },
             Caps { 1, 'm', int64_t { 1 } << 32, "ab12", false }, // nine digits: its own parser refuses them
             Caps { 1, 'm', std::numeric_limits<int64_t>::max(), "ab12", false },
             Caps { 1, 'm', 1, "ab1", false },
         })
        EXPECT_EQ(caps.encode(), std::nullopt) << caps.proto << " " << caps.plat << " " << caps.caps << " " << caps.id;
}
