#include "wire/play_request.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(PlayRequest, RoundTrips)
{
    for (const PlayRequest& request : {
             PlayRequest { "Bob", "voice" },
             PlayRequest { "Studio", "music" },
             PlayRequest { "", "" },
             PlayRequest { "Ann's phone \u00e9", "" },
             PlayRequest { "Cy", "music\x01x" }, // the kind may hold the separator again
         }) {
        EXPECT_EQ(PlayRequest::parse(request.encode()), request) << request.name;
    }
    EXPECT_EQ((PlayRequest { "Studio", "music" }).encode(), "Studio\x01music");
}

TEST(PlayRequest, ParsesWhatPhonesSend)
{
    const struct {
        std::string text;
        PlayRequest expected;
    } cases[] = {
        { "  Bob \t\x01voice", { "Bob", "voice" } },
        { "\u00a0Ann\u3000\x01music", { "Ann", "music" } }, // Unicode's blanks are trimmed too
        { "Cy\n\x01", { "Cy\n", "" } },                    // line breaks are no blanks
        { "Dee", { "Dee", "" } },                          // no separator: all name
        { "\x01music", { "", "music" } },
        { " \x01 music ", { "", " music " } },             // the kind stays as it came
        { "", { "", "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayRequest::parse(c.text), c.expected) << c.text;
}

} // namespace
} // namespace quillon
