/*
 * Checks how pages are found by number, by title and from the launch arguments. The order of
 * kAllMacTabs is what ties these together: a page's place there is its index and the number that
 * "-tab" takes. Lookups by index or title give nothing when they fail, while initialTab() falls
 * back to the first page.
 */
#include "ui/mac_tab.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(MacTab, TitlesIndicesAndSymbolsFollowThePageOrder)
{
    const std::vector<std::string_view> titles { "Phones",     "Receive",  "Music & Pool", "Party",
                                                 "Recordings", "Settings", "Party room" };
    // The loop reads both lists by the same index, so a difference in length must stop the test
    // first.
    ASSERT_EQ(kAllMacTabs.size(), titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(rawValue(kAllMacTabs[i]), titles[i]);
        EXPECT_EQ(macTabFromIndex(static_cast<int64_t>(i)), kAllMacTabs[i]);
        EXPECT_EQ(macTabFromTitle(titles[i]), kAllMacTabs[i]);
    }
    EXPECT_EQ(sidebarSymbol(MacTab::speakers), "iphone.gen3.radiowaves.left.and.right");
    EXPECT_EQ(sidebarSymbol(MacTab::room), "person.3.fill");
    // The seven pages have the indices 0 to 6, so 7 is the first one past the end.
    EXPECT_EQ(macTabFromIndex(7), std::nullopt);
    EXPECT_EQ(macTabFromIndex(-1), std::nullopt);
    EXPECT_EQ(macTabFromTitle("phones"), std::nullopt); // exact match only
    EXPECT_EQ(macTabFromTitle("Party "), std::nullopt);
}

TEST(MacTab, InitialTabFromTheLaunchArguments)
{
    // The word after the first "-tab" must be a whole number from 0 to 6. "06" reads as 6, the
    // room, while "3.0" and " 3" are refused. In "-tab -tab 2" the second "-tab" is taken as the
    // value, so the 2 is never reached.
    const struct {
        std::vector<std::string> arguments;
        MacTab expected;
    } cases[] = {
        { { "quillon" }, MacTab::speakers },
        { { "quillon", "-tab", "3" }, MacTab::party },
        { { "quillon", "-tab", "+3" }, MacTab::party },
        { { "quillon", "-tab", "06" }, MacTab::room },
        { { "quillon", "-tab", "0" }, MacTab::speakers },
        { { "quillon", "-tab", "-0" }, MacTab::speakers },
        { { "quillon", "-tab", "7" }, MacTab::speakers },
        { { "quillon", "-tab", "-1" }, MacTab::speakers },
        { { "quillon", "-tab", "x" }, MacTab::speakers },
        { { "quillon", "-tab", " 3" }, MacTab::speakers },
        { { "quillon", "-tab", "3.0" }, MacTab::speakers },
        { { "quillon", "-tab", "99999999999999999999" }, MacTab::speakers }, // beyond 64 bits
        { { "quillon", "-tab" }, MacTab::speakers },
        { { "quillon", "-tab=3" }, MacTab::speakers },
        { { "quillon", "-tab", "x", "-tab", "3" }, MacTab::speakers }, // only the first counts
        { { "quillon", "-AppleInterfaceStyle", "Dark", "-tab", "5" }, MacTab::settings },
        { { "quillon", "-tab", "-tab", "2" }, MacTab::speakers },
    };
    for (const auto& c : cases) {
        // Joined only to show the failing command line in the message.
        std::string joined;
        for (const auto& argument : c.arguments)
            joined += argument + " ";
        EXPECT_EQ(initialTab(c.arguments), c.expected) << joined;
    }
}
