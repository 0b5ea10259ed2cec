/*
 * Checks how a battery reader turns a power-supply class folder into source descriptions, using
 * throwaway folders in place of the kernel's. The fixture writes nested maps out as supply folders
 * holding attribute files, then hands back a reader rooted there. The tests compare what sources()
 * returns with whole expected lists, so a missing, extra or reordered battery fails as well as a
 * wrong field.
 */
#include "platform/linux/sysfs_power_source.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace fs = std::filesystem;
using quillon::PowerSource;
using quillon::SysfsPowerSource;
using quillon::test::TempFolder;

namespace {

using Supply = std::map<std::string, std::string>; // attribute file -> contents
using Description = PowerSource::Description;

class SysfsPowerSourceTest : public ::testing::Test {
protected:
    // A fake power-supply class folder with these supplies (files end with a line break, as the
    // kernel writes them).
    SysfsPowerSource make(const std::map<std::string, Supply>& supplies)
    {
        // A new number per call keeps one table row's supplies out of the next, since all calls in
        // a test share the same temporary folder.
        const fs::path root = folder.path() / ("class" + std::to_string(made++));
        // Needed for an empty map, where the loop creates nothing: without the root, the result
        // would be nullopt instead of an empty list.
        fs::create_directories(root);
        for (const auto& [name, attributes] : supplies) {
            fs::create_directories(root / name);
            // An attribute left out of the map gets no file at all. The temporary stream closes at
            // the end of the statement, so the contents are on disk before the reader looks.
            for (const auto& [file, contents] : attributes)
                std::ofstream(root / name / file) << contents << "\n";
        }
        return SysfsPowerSource(root);
    }

    TempFolder folder;
    int made = 0;
};

} // namespace

TEST_F(SysfsPowerSourceTest, MissingFolderMeansNoInformation)
{
    // Built directly, because make() would create the folder.
    EXPECT_EQ(SysfsPowerSource(folder.path() / "nowhere").sources(), std::nullopt);
    EXPECT_EQ(make({}).sources(), std::vector<Description> {});
}

// An online adapter decides the power state, even over a status of Discharging (BAT0 in the last
// row). With no adapter listed the status decides, and Unknown leaves the state empty.
TEST_F(SysfsPowerSourceTest, BatteriesWithTheirCapacityAndPowerState)
{
    const Supply adapterOff { { "type", "Mains" }, { "online", "0" } };
    const Supply adapterOn { { "type", "Mains" }, { "online", "1" } };
    const Supply usbOn { { "type", "USB" }, { "online", "1" } };
    const struct {
        const char* what;
        std::map<std::string, Supply> supplies;
        // Each entry gives current level, maximum, charging flag and power state. A percentage
        // counts against 100, so "75" gives 75 of 100, while energy or charge pairs stay unscaled.
        std::vector<Description> expected;
    } cases[] = {
        { "percent on battery",
          { { "AC", adapterOff }, { "BAT0", { { "type", "Battery" }, { "capacity", "75" }, { "status", "Discharging" } } } },
          { { 75, 100, false, "Battery Power" } } },
        { "energy, full on mains",
          { { "AC", adapterOn }, { "BAT0", { { "type", "Battery" }, { "energy_now", "41000000" }, { "energy_full", "50000000" }, { "status", "Full" } } } },
          { { 41000000, 50000000, std::nullopt, "AC Power" } } },
        { "charge, charging, no adapter listed",
          { { "BAT1", { { "type", "Battery" }, { "charge_now", "3000" }, { "charge_full", "4000" }, { "status", "Charging" } } } },
          { { 3000, 4000, true, "AC Power" } } },
        { "not charging without adapter: on mains",
          { { "BAT1", { { "type", "Battery" }, { "capacity", "80" }, { "status", "Not charging" } } } },
          { { 80, 100, std::nullopt, "AC Power" } } },
        { "unknown status without adapter",
          { { "BAT1", { { "type", "Battery" }, { "capacity", "80" }, { "status", "Unknown" } } } },
          { { 80, 100, std::nullopt, std::nullopt } } },
        { "USB-C charger counts as mains",
          { { "AC", adapterOff }, { "ucsi", usbOn }, { "BAT0", { { "type", "Battery" }, { "capacity", "10" } } } },
          { { 10, 100, std::nullopt, "AC Power" } } },
        { "capacity without a pair",
          { { "BAT0", { { "type", "Battery" }, { "energy_now", "5" }, { "charge_full", "9" } } } },
          { { std::nullopt, std::nullopt, std::nullopt, std::nullopt } } },
        { "peripherals, absent batteries and adapters are no sources; folder-name order",
          { { "AC", adapterOn },
            { "hid-mouse", { { "type", "Battery" }, { "scope", "Device" }, { "capacity", "5" } } },
            { "BAT1", { { "type", "Battery" }, { "capacity", "20" } } },
            { "BAT2", { { "type", "Battery" }, { "present", "0" }, { "capacity", "30" } } },
            { "BAT0", { { "type", "Battery" }, { "capacity", "oops" }, { "status", "Discharging" } } } },
          { { std::nullopt, std::nullopt, false, "AC Power" }, { 20, 100, std::nullopt, "AC Power" } } },
    };
    // EXPECT_EQ lets the remaining rows run after a failure, so the label is what identifies the
    // failing row.
    for (const auto& c : cases)
        EXPECT_EQ(make(c.supplies).sources(), c.expected) << c.what;
}
