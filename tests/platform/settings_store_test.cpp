#include "platform/linux/json_file_settings_store.h"
#include "platform/setting_key.h"
#include "platform/settings_reading.h"
#include "support/memory_settings_store.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using quillon::JsonFileSettingsStore;
using quillon::test::MemorySettingsStore;
using quillon::test::TempFolder;

namespace {

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace

TEST(SettingsStore, StrictReadingsReturnOnlyTheirType)
{
    MemorySettingsStore store;
    store.setRaw("flagAsText", "no");
    store.setRaw("flag", false);
    store.setRaw("half", 12.5);
    store.setRaw("whole", 40.0);
    store.setRaw("mixed", nlohmann::json::array({ 1, 2, "x", 4, 5 }));
    store.setRaw("names", nlohmann::json::array({ "a", "b" }));
    store.setRaw("largest", uint64_t { 9223372036854775807u });
    store.setRaw("beyond", uint64_t { 9223372036854775808u });

    EXPECT_EQ(store.flag("flagAsText"), std::nullopt);
    EXPECT_EQ(store.flag("flag"), false);
    EXPECT_EQ(store.flag("missing"), std::nullopt);
    EXPECT_EQ(store.integer("half"), std::nullopt);
    EXPECT_EQ(store.integer("whole"), 40);
    EXPECT_EQ(store.integer("largest"), INT64_MAX);
    EXPECT_EQ(store.integer("beyond"), std::nullopt) << "no wrap to a negative number";
    EXPECT_EQ(store.number("half"), 12.5);
    EXPECT_EQ(store.numberList("mixed"), std::nullopt);
    EXPECT_EQ(store.textList("names"), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(store.textList("mixed"), std::nullopt);
}

TEST(SettingsStore, LooseReadingsConvertLikeADefaultsStore)
{
    MemorySettingsStore store;
    const struct {
        nlohmann::json stored;
        bool flag;
        double number;
    } cases[] = {
        { true, true, 1.0 },   { false, false, 0.0 }, { 2, true, 2.0 },       { 0, false, 0.0 },
        { "YES", true, 0.0 },  { "no", false, 0.0 },  { "1.5", true, 1.5 },   { "abc", false, 0.0 },
        { nullptr, false, 0.0 },
    };
    for (const auto& c : cases) {
        store.setRaw("k", c.stored);
        EXPECT_EQ(store.flagReading("k"), c.flag) << c.stored.dump();
        EXPECT_EQ(store.numberReading("k"), c.number) << c.stored.dump();
    }
}

TEST(JsonFileSettingsStore, WritesAtomicallyAndReadsBack)
{
    TempFolder dir;
    const fs::path file = dir.path() / "quillon" / "settings.json";
    {
        JsonFileSettingsStore store(file);
        store.setFlag("micEnabled", false);
        store.setTextList("selectedPhones", { "Phone (AB-1)", "Kitchen" });
        store.setNumberList("rx.eq", { 1, 2, 3, 4, 5 });
    }
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    JsonFileSettingsStore again(file);
    EXPECT_EQ(again.flag("micEnabled"), false);
    EXPECT_EQ(again.textList("selectedPhones"), (std::vector<std::string> { "Phone (AB-1)", "Kitchen" }));
    EXPECT_EQ(again.numberList("rx.eq"), (std::vector<double> { 1, 2, 3, 4, 5 }));
    again.remove("micEnabled");
    EXPECT_EQ(JsonFileSettingsStore(file).flag("micEnabled"), std::nullopt);
}

TEST(JsonFileSettingsStore, SeesEditsMadeWhileRunningAtTheLook)
{
    TempFolder dir;
    const fs::path file = dir.path() / "settings.json";
    JsonFileSettingsStore store(file);
    EXPECT_EQ(store.text("eco_flags"), std::nullopt);
    writeFile(file, R"({"eco_flags": "clock, rooms"})");
    EXPECT_EQ(store.outsideEdits(), 1u);
    EXPECT_EQ(store.text("eco_flags"), "clock, rooms");
    // A second edit of the same size within the same tick of the file clock is still seen
    // once its time differs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeFile(file, R"({"eco_flags": "all  , rooms"})");
    EXPECT_EQ(store.outsideEdits(), 2u);
    EXPECT_EQ(store.text("eco_flags"), "all  , rooms");
}

// Every way an editor saves: reads keep giving what the store holds until the look, which
// takes the edit in and counts it once, however often it looks again.
TEST(JsonFileSettingsStore, ReadsComeFromMemoryAndTheLookTakesEachEditInOnce)
{
    const auto inPlace = [](const fs::path& file, const std::string& text) { writeFile(file, text); };
    const auto byRename = [](const fs::path& file, const std::string& text) {
        // The same size and file time as the file it replaces: only its identity tells.
        const fs::path next = file.string() + "~";
        writeFile(next, text);
        fs::last_write_time(next, fs::last_write_time(file));
        fs::rename(next, file);
    };
    const auto deleteAndCreate = [](const fs::path& file, const std::string& text) {
        fs::remove(file);
        writeFile(file, text);
    };
    const struct {
        const char* how;
        std::function<void(const fs::path&, const std::string&)> edit;
    } cases[] = { { "written in place", inPlace }, { "replaced by rename", byRename }, { "deleted and created", deleteAndCreate } };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TempFolder dir;
        const fs::path file = dir.path() / "settings.json";
        writeFile(file, R"({"eco_flags": "clock"})");
        JsonFileSettingsStore store(file);
        const uint64_t before = store.outsideEdits();

        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a file time of its own
        c.edit(file, R"({"eco_flags": "rooms"})");
        EXPECT_EQ(store.text("eco_flags"), "clock") << "a read looked at the disk";
        EXPECT_EQ(store.outsideEdits(), before + 1);
        EXPECT_EQ(store.text("eco_flags"), "rooms");
        EXPECT_EQ(store.outsideEdits(), before + 1);
        EXPECT_EQ(store.text("eco_flags"), "rooms");
    }
}

TEST(JsonFileSettingsStore, KeepsWhatItHoldsWhileTheFileIsGoneOrNoFile)
{
    TempFolder dir;
    const fs::path file = dir.path() / "settings.json";
    JsonFileSettingsStore store(file);
    store.setTextList("rx.trusted", { "Bob" });

    // An editor between deleting the file and writing its new one.
    fs::remove(file);
    EXPECT_EQ(store.outsideEdits(), 0u);
    EXPECT_EQ(store.textList("rx.trusted"), (std::vector<std::string> { "Bob" }));

    // A folder or a pipe in its place is no settings file; the look neither fails nor waits.
    fs::create_directory(file);
    EXPECT_EQ(store.outsideEdits(), 0u);
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(store.outsideEdits(), 0u);
    EXPECT_EQ(store.textList("rx.trusted"), (std::vector<std::string> { "Bob" }));
}

TEST(JsonFileSettingsStore, CountsEditsMadeOutsideButNotItsOwnWrites)
{
    TempFolder dir;
    const fs::path file = dir.path() / "settings.json";
    JsonFileSettingsStore store(file);
    store.setFlag("rx.dnd", true);
    EXPECT_EQ(store.outsideEdits(), 0u);

    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a file time of its own
    writeFile(file, R"({"rx.dnd": false, "rx.trusted": ["Bob"]})");
    EXPECT_EQ(store.flag("rx.dnd"), true); // a read does not look...
    store.setFlag("rx.recordAll", true);  // ...but a write does, and saves over nothing unseen
    EXPECT_EQ(store.outsideEdits(), 1u);
    EXPECT_EQ(store.outsideEdits(), 1u);
    EXPECT_EQ(store.flag("rx.dnd"), false);
    EXPECT_EQ(store.textList("rx.trusted"), (std::vector<std::string> { "Bob" })); // kept by the write
    EXPECT_EQ(JsonFileSettingsStore(file).textList("rx.trusted"), (std::vector<std::string> { "Bob" }));

    // An edit caught half saved is no edit: the settings read before stay.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeFile(file, R"({"rx.dnd": tr)");
    EXPECT_EQ(store.outsideEdits(), 1u);
    EXPECT_EQ(store.flag("rx.recordAll"), true);
    EXPECT_EQ(store.textList("rx.trusted"), (std::vector<std::string> { "Bob" }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeFile(file, R"({"rx.dnd": true})");
    EXPECT_EQ(store.outsideEdits(), 2u);
    EXPECT_EQ(store.flag("rx.recordAll"), std::nullopt);
}

TEST(JsonFileSettingsStore, RevisionMovesWithWritesAndEditsTakenInOnly)
{
    TempFolder dir;
    const fs::path file = dir.path() / "settings.json";
    JsonFileSettingsStore store(file);
    const uint64_t start = store.revision();
    store.setText("eco_flags", "clock");
    EXPECT_EQ(store.revision(), start + 1);
    EXPECT_EQ(store.outsideEdits(), 0u); // a look that finds our own save
    EXPECT_EQ(store.text("eco_flags"), "clock");
    EXPECT_EQ(store.revision(), start + 1);

    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a file time of its own
    writeFile(file, R"({"eco_flags": "rooms"})");
    EXPECT_EQ(store.revision(), start + 1) << "an edit counted before the look took it in";
    EXPECT_EQ(store.outsideEdits(), 1u);
    EXPECT_EQ(store.revision(), start + 2);
    // A half-saved edit changes nothing, so it moves nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeFile(file, R"({"eco_fl)");
    EXPECT_EQ(store.outsideEdits(), 1u);
    EXPECT_EQ(store.revision(), start + 2);
}

TEST(JsonFileSettingsStore, SeesEditsWhereTheFoldersWatchCannotBeOrIsLost)
{
    const auto later = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }; // file times of their own
    const struct {
        const char* how;
        std::function<void(const fs::path& file)> before; // ahead of the store's start
        std::function<void(const fs::path& file)> edit;
    } cases[] = {
        { "folder made after the start", [](const fs::path&) {},
          [](const fs::path& file) { writeFile(file, R"({"eco_flags": "rooms"})"); } },
        { "folder deleted and made again",
          [](const fs::path& file) { writeFile(file, R"({"eco_flags": "clock"})"); },
          [](const fs::path& file) {
              fs::remove_all(file.parent_path());
              writeFile(file, R"({"eco_flags": "rooms"})");
          } },
        { "a link whose target is edited in place",
          [](const fs::path& file) {
              writeFile(file.parent_path().parent_path() / "dotfiles" / "settings.json", R"({"eco_flags": "clock"})");
              fs::create_directories(file.parent_path());
              fs::create_symlink("../dotfiles/settings.json", file);
          },
          [](const fs::path& file) {
              writeFile(file.parent_path().parent_path() / "dotfiles" / "settings.json", R"({"eco_flags": "rooms"})");
          } },
        { "a link put in the file's place",
          [](const fs::path& file) { writeFile(file, R"({"eco_flags": "clock"})"); },
          [](const fs::path& file) {
              const fs::path target = file.parent_path().parent_path() / "dotfiles" / "settings.json";
              writeFile(target, R"({"eco_flags": "state"})");
              fs::remove(file);
              fs::create_symlink(target, file);
          } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TempFolder dir;
        const fs::path file = dir.path() / "quillon" / "settings.json";
        c.before(file);
        JsonFileSettingsStore store(file);
        const uint64_t edits = store.outsideEdits();
        later();
        c.edit(file);
        EXPECT_EQ(store.outsideEdits(), edits + 1);
        EXPECT_NE(store.text("eco_flags"), "clock");
        if (fs::is_symlink(file)) {
            // The link stays: its target's next edit is seen too.
            later();
            writeFile(fs::canonical(file), R"({"eco_flags": "audio_v2"})");
            EXPECT_EQ(store.outsideEdits(), edits + 2);
            EXPECT_EQ(store.text("eco_flags"), "audio_v2");
        }
    }
}

TEST(SettingsReading, DerivesAgainOnlyAfterAChange)
{
    MemorySettingsStore settings;
    settings.setText("eco_flags", "clock");
    int derived = 0;
    const quillon::SettingsReading<std::string> flags(settings, [&derived](const quillon::SettingsStore& s) {
        ++derived;
        return s.text("eco_flags").value_or("");
    });
    EXPECT_EQ(flags.get(), "clock");
    const size_t reads = settings.reads();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(flags.get(), "clock");
    EXPECT_EQ(derived, 1);
    EXPECT_EQ(settings.reads(), reads);

    const struct {
        const char* how;
        std::function<void()> change;
        const char* seen;
    } cases[] = {
        { "the program's write", [&] { settings.setText("eco_flags", "state"); }, "state" },
        { "a hand edit taken in", [&] { settings.editOutside("eco_flags", "rooms"); }, "rooms" },
        { "a removal", [&] { settings.remove("eco_flags"); }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const int before = derived;
        c.change();
        EXPECT_EQ(flags.get(), c.seen);
        EXPECT_EQ(flags.get(), c.seen);
        EXPECT_EQ(derived, before + 1);
    }
}

TEST(SettingKey, ReadsByItsRuleWithItsFallbackAndWritesItsType)
{
    using quillon::ClampedSettingKey;
    using quillon::SettingKey;
    using quillon::SettingReading;
    MemorySettingsStore store;
    const SettingKey<bool> strictOn { "a", true };
    const SettingKey<bool> looseOn { "a", true, SettingReading::loose };
    EXPECT_TRUE(strictOn.read(store));
    EXPECT_TRUE(looseOn.read(store)); // missing: the fallback
    store.setRaw("a", "no");
    EXPECT_TRUE(strictOn.read(store)); // not a flag
    EXPECT_FALSE(looseOn.read(store));

    const SettingKey<std::array<float, 3>> bands { "b", { 1, 1, 1 } };
    store.setRaw("b", { 1, 2 });
    EXPECT_EQ(bands.read(store), (std::array<float, 3> { 1, 1, 1 }));
    bands.write(store, { 0.5f, -2, 3 });
    EXPECT_EQ(store.raw("b"), nlohmann::json({ 0.5, -2.0, 3.0 }));
    EXPECT_EQ(bands.read(store), (std::array<float, 3> { 0.5f, -2, 3 }));

    EXPECT_EQ(store.takeProblems().size(), 2u); // "no" for a flag, two numbers for three

    const ClampedSettingKey<int64_t> delay { { "c", 40 }, 10, 400 };
    delay.write(store, 900);
    EXPECT_EQ(store.raw("c"), 900); // stored as set...
    EXPECT_EQ(delay.read(store), 400); // ...read within its range
    store.setRaw("c", 5);
    EXPECT_EQ(delay.read(store), 10);
    const ClampedSettingKey<std::array<float, 3>> limited { { "b", {} }, -12, 12 };
    store.setRaw("b", { 50, -0.5, -13 });
    EXPECT_EQ(limited.read(store), (std::array<float, 3> { 12, -0.5f, -12 }));
    EXPECT_EQ(store.raw("b"), nlohmann::json({ 50, -0.5, -13 }));
    EXPECT_TRUE(store.takeProblems().empty()) << "out of range is no wrong type";
}

// A value a reader cannot use is said once per value it holds, naming the key and what it
// expects; a loose reading takes what it can convert and says nothing of it.
TEST(SettingKey, AnUnusableValueIsSaidOnceNamingTheKeyAndWhatItExpects)
{
    using quillon::SettingKey;
    using quillon::SettingReading;
    MemorySettingsStore store;
    const SettingKey<bool> strictFlag { "k", true };
    const SettingKey<bool> looseFlag { "k", false, SettingReading::loose };
    const SettingKey<int64_t> whole { "k", 40 };
    const SettingKey<double> looseNumber { "k", 0, SettingReading::loose };
    const SettingKey<std::string> text { "k", "" };
    const SettingKey<std::vector<std::string>> names { "k", {} };
    const SettingKey<std::array<float, 5>> bands { "k", {} };
    const auto said = [&](const std::function<void()>& read) {
        read();
        read(); // a second reading of the same value says nothing more
        const std::vector<std::string> problems = store.takeProblems();
        return problems.empty() ? std::string() : problems.size() == 1 ? problems[0] : "more than one";
    };
    const struct {
        nlohmann::json stored;
        std::function<void()> read;
        const char* expected; // "" when the value is usable
    } cases[] = {
        { "no", [&] { strictFlag.read(store); }, "true or false" },
        { "no", [&] { looseFlag.read(store); }, "" },
        { { true }, [&] { looseFlag.read(store); }, "true or false" },
        { 12.5, [&] { whole.read(store); }, "a whole number" },
        { 12.0, [&] { whole.read(store); }, "" },
        { "-6", [&] { looseNumber.read(store); }, "" },
        { "loud", [&] { looseNumber.read(store); }, "a number" },
        { 7, [&] { text.read(store); }, "a text in quotes" },
        { { "Bob", 7 }, [&] { names.read(store); }, "a list of texts in quotes" },
        { { 1, 2, 3, 4 }, [&] { bands.read(store); }, "a list of 5 numbers" },
        { nullptr, [&] { strictFlag.read(store); }, "" }, // missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        store.setRaw("k", c.stored);
        const std::string problem = said(c.read);
        if (*c.expected == '\0') {
            EXPECT_EQ(problem, "");
            continue;
        }
        EXPECT_EQ(problem, "The setting \"k\" holds " + c.stored.dump() + " where Quillon expects " + c.expected
                      + ": it uses the default until the setting is changed.");
        EXPECT_EQ(store.raw("k"), c.stored) << "the stored value stays as written";
    }
    // Another unusable value is said again; a long one by its start.
    store.setRaw("k", std::string(100, 'x'));
    EXPECT_NE(said([&] { strictFlag.read(store); }).find("holds \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx… where"),
              std::string::npos);
}

TEST(JsonFileSettingsStore, BrokenFileGivesDefaultsAndBrokenUtf8StillSaves)
{
    TempFolder dir;
    const fs::path file = dir.path() / "settings.json";
    writeFile(file, "{ not json");
    JsonFileSettingsStore store(file);
    EXPECT_EQ(store.flag("micEnabled"), std::nullopt);
    store.setTextList("rx.trusted", { std::string("bad\xff name") });
    ASSERT_TRUE(JsonFileSettingsStore(file).textList("rx.trusted"));
    EXPECT_EQ(JsonFileSettingsStore(file).textList("rx.trusted")->size(), 1u);
}

