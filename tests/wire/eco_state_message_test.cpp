/*
 * Checks the state message texts: "d|digest|count", and the pull "r|" with either a list of keys
 * or "*" for all of them. Parsing and encoding hold to the same limits, so a text that parses must
 * encode again, to one that reads back as the same message.
 */
#include "wire/eco_state_message.h"

#include <gtest/gtest.h>

namespace Eco = quillon::Eco;
using Eco::StateMessage;

namespace {

StateMessage digest(std::string text, int count)
{
    return { StateMessage::Digest { std::move(text), count } };
}

StateMessage pull(std::vector<std::string> keys)
{
    return { StateMessage::Pull { std::move(keys) } };
}

const StateMessage kPullAll { StateMessage::PullAll {} };

} // namespace

TEST(EcoStateMessage, ParsesTheThreeForms)
{
    // The count is decimal, from 0 to 64, and even a long run of leading zeros is accepted: the
    // value is limited, not the number of digits.
    const struct {
        const char* text;
        StateMessage message;
    } cases[] = {
        { "d|0|0", digest("0", 0) },
        { "d|1fa0u42|2", digest("1fa0u42", 2) },
        { "d|zzzzzzzz|64", digest("zzzzzzzz", 64) },
        { "d|abc|064", digest("abc", 64) },
        { "d|abc|0000000000000000000064", digest("abc", 64) },
        { "r|*", kPullAll },
        { "r|fx,dj", pull({ "fx", "dj" }) },
        { "r|fx,fx", pull({ "fx", "fx" }) },
        { "r|rx.eq", pull({ "rx.eq" }) },
    };
    for (const auto& c : cases) {
        const auto parsed = Eco::parseStateMessage(c.text);
        EXPECT_EQ(parsed, c.message) << c.text;
        // EXPECT_EQ lets the test go on, so a failed parse must not be dereferenced. Messages are
        // compared rather than texts, as "064" need not come back as written.
        if (parsed) {
            EXPECT_EQ(Eco::parseStateMessage(*parsed->encode()), parsed) << c.text;
        }
    }
}

TEST(EcoStateMessage, RefusesEverythingElse)
{
    for (const char* text : {
             "",
             "d",
             "d|abc|65",
             "d|abc|",
             "d|abc|-1",
             "d|abc|+1",
             "d|abc|1 ",
             "d|abc|99999999999999999999",
             "d||1",
             "d|ABC|1",
             "d|abcdefghi|1",
             "d|abc|1|",
             "D|0|0",
             "r|",
             "r|fx,",
             "r|a,,b",
             "r|*|x",
             "r|*,fx",
             "r|FX",
             "r|abcdefghi",
             "R|*",
             "r",
             "x|*",
         })
        EXPECT_EQ(Eco::parseStateMessage(text), std::nullopt) << text;
}

TEST(EcoStateMessage, EncodesTheSenderForms)
{
    EXPECT_EQ(digest("1fa0u42", 2).encode(), "d|1fa0u42|2");
    EXPECT_EQ(kPullAll.encode(), "r|*");
    EXPECT_EQ(pull({ "fx", "dj" }).encode(), "r|fx,dj");
    // An empty key or list would give a text the parser refuses, and a key "*" would read back as
    // PullAll.
    for (const StateMessage& message : { digest("", 0), digest("ABC", 0), digest("abc", 65), digest("abc", -1), pull({}), pull({ "fx", "" }), pull({ "*" }) })
        EXPECT_EQ(message.encode(), std::nullopt);
}
