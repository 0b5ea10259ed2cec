#include "wire/battery_report.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(BatteryReport, RoundTrips)
{
    for (const BatteryReport& report : {
             BatteryReport { 80, true, "den" },
             BatteryReport { 100, false, std::nullopt },
             BatteryReport { 125, true, "" }, // batteries may report past 100
             BatteryReport { 5, false, "a|b,c" }, // only the first bar separates
         }) {
        ASSERT_TRUE(report.encode());
        EXPECT_EQ(BatteryReport::parse(*report.encode()), report) << *report.encode();
    }
    EXPECT_EQ((BatteryReport { std::nullopt, true, "den" }).encode(), std::nullopt);
}

TEST(BatteryReport, HostInformationCutsTheNameOnWholeCharacters)
{
    EXPECT_EQ(BatteryReport::hostInformation(100, true, "Studio"), "100,1|Studio");
    EXPECT_EQ(BatteryReport::hostInformation(75, false, std::string(50, 'n')), "75,0|" + std::string(40, 'n'));
    // The 40th byte falls inside a two-byte character, which goes whole.
    const std::string name = std::string(39, 'n') + "\u00e9x";
    EXPECT_EQ(BatteryReport::hostInformation(75, false, name), "75,0|" + std::string(39, 'n'));
    EXPECT_EQ(BatteryReport::parse(BatteryReport::hostInformation(75, false, name)),
              (BatteryReport { 75, false, std::string(39, 'n') }));
}

TEST(BatteryReport, ParseTakesWhatReads)
{
    const struct {
        const char* text;
        BatteryReport expected;
    } cases[] = {
        { "80,1|den", { 80, true, "den" } },
        { "80", { 80, false, std::nullopt } },
        { "80,1|a|b", { 80, true, "a|b" } },
        { ",,55,,1", { 55, true, std::nullopt } }, // empty pieces are dropped
        { "x,1|", { std::nullopt, true, "" } },
        { "80,yes", { 80, false, std::nullopt } },
        { "|room", { std::nullopt, false, "room" } },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatteryReport::parse(c.text), c.expected) << c.text;
}

} // namespace
} // namespace quillon
