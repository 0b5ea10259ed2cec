/*
 * Pins the text form of a battery report, `percent,charging|detail`, in both directions. Whole
 * reports go through encode and back through parse, hostInformation builds the same form from
 * loose values while shortening the name, and a last table gives parse texts that are partial or
 * odd.
 */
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
        // encode returns an optional, so this must stop the test before the next line dereferences
        // an empty one.
        ASSERT_TRUE(report.encode());
        EXPECT_EQ(BatteryReport::parse(*report.encode()), report) << *report.encode();
    }
    // A report without a percentage has no text form, although parse can return one, as for
    // "|room".
    EXPECT_EQ((BatteryReport { std::nullopt, true, "den" }).encode(), std::nullopt);
}

TEST(BatteryReport, HostInformationCutsTheNameOnWholeCharacters)
{
    // With 39 bytes used, the 40-byte limit has room for a plain e but not for its two-byte
    // accent, so both go.
    const std::string n39(39, 'n');
    const struct {
        int64_t percent;
        bool charging;
        std::string name;
        std::string text;
    } cases[] = {
        { 100, true, "Studio", "100,1|Studio" },
        { 125, false, std::string(50, 'n'), "125,0|" + std::string(40, 'n') },
        { 75, false, n39 + "\u00e9x", "75,0|" + n39 }, // the 40th byte falls inside the é, which goes whole
        { 5, false, n39 + "e\u0301", "5,0|" + n39 },    // e and its combining accent are one character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatteryReport::hostInformation(c.percent, c.charging, c.name), c.text) << c.name;
        // Reading the text back shows that the shortened name passes through parse unchanged.
        EXPECT_EQ(BatteryReport::parse(c.text).detail, c.text.substr(c.text.find('|') + 1));
    }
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
