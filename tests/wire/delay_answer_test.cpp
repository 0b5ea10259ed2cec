#include "wire/delay_answer.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(DelayAnswer, RoundTrips)
{
    for (const DelayAnswer& answer : {
             DelayAnswer { "abc", 65 },
             DelayAnswer { "", 35 },
             DelayAnswer { "a|b|", 425 }, // a query may hold bars of its own
             DelayAnswer { "q\u00e9", 0 },
         }) {
        EXPECT_EQ(DelayAnswer::parse(answer.encode()), answer) << answer.query;
    }
    EXPECT_EQ((DelayAnswer { "abc", 40 + DelayAnswer::kExtraMs }).encode(), "abc|65");
}

TEST(DelayAnswer, ParseRefusesAnswersWithoutADelay)
{
    // A query of 60 bytes leaves no room for the delay in the datagram.
    for (const char* text : { "", "abc", "abc|", "abc|6x", "abc|65|", "abc| 65" })
        EXPECT_EQ(DelayAnswer::parse(text), std::nullopt) << text;
}

} // namespace
} // namespace quillon
