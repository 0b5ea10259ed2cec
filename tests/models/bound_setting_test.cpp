#include "models/bound_setting.h"
#include "support/memory_settings_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillon;

namespace {

const SettingKey<bool> kFlag { "flag", true };
const SettingKey<std::string> kName { "name", "" };

// Two rows of one table, each effect recording what it saw: its row's old value, and what
// the store held by then.
struct Rows {
    explicit Rows(SettingsStore& store) : table(store) {}

    SettingsTable table;
    std::vector<std::string> seen;
    BoundSetting<bool> flag { table, kFlag, [this](const bool& before) {
        seen.push_back("flag " + std::to_string(before) + "->" + std::to_string(flag.value()) + " stored "
                       + std::to_string(kFlag.read(table.store())));
    } };
    BoundSetting<std::string> name { table, kName, [this](const std::string& before) {
        seen.push_back("name " + before + "->" + name.value());
    } };
};

} // namespace

TEST(BoundSetting, OneRowReadsStoresAppliesAndTakesInHandEdits)
{
    test::MemorySettingsStore store;
    kName.write(store, "Ann");
    Rows rows(store);
    EXPECT_TRUE(rows.flag.value()); // read when made, without its effect
    EXPECT_EQ(rows.name.value(), "Ann");
    EXPECT_TRUE(rows.seen.empty());

    rows.flag.set(false); // stored before the effect runs
    EXPECT_EQ(rows.seen, (std::vector<std::string> { "flag 1->0 stored 0" }));

    rows.seen.clear();
    rows.table.reload(); // nothing edited
    EXPECT_TRUE(rows.seen.empty());
    store.editOutside("name", "Bob");
    store.editOutside("flag", true);
    rows.table.reload(); // each edited row once, in the order the rows were made
    EXPECT_EQ(rows.seen, (std::vector<std::string> { "flag 0->1 stored 1", "name Ann->Bob" }));

    rows.seen.clear();
    rows.name.keep("Cy"); // stored, its effect left to the caller
    EXPECT_TRUE(rows.seen.empty());
    EXPECT_EQ(kName.read(store), "Cy");
    rows.table.reload();
    EXPECT_TRUE(rows.seen.empty());
}
