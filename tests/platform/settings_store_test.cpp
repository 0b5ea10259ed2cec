/*
 * Exercises the settings from single values up to the file on disk: strict and loose readings,
 * typed keys with fallbacks, cached derivations, and the JSON file store with its outside edits
 * and broken files. The rules for values run against a store in memory; the file store is tested
 * on real files in a temporary folder. There, a setter saves at once, outsideEdits() is the look
 * that takes in a changed file and returns the running count, and takeProblems() hands over the
 * messages gathered since it was last called.
 */
#include "platform/linux/json_file_settings_store.h"
#include "platform/setting_key.h"
#include "platform/settings_reading.h"
#include "support/memory_settings_store.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Makes missing parent folders and then overwrites in place, so an existing file keeps its inode
// and a link is followed to its target. The stream is a temporary that closes at the end of the
// statement, so the text is in the file on return.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files put aside next to `file`, oldest name first.
std::vector<fs::path> keptAside(const fs::path& file)
{
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".broken-"))
            kept.push_back(entry.path());
    // A directory is listed in no particular order, so the sort is what makes kept[0] and kept[1]
    // predictable.
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Runs `body` in a child process that has no right to read or write other than by a file's
// mode, as an ordinary user, also when the tests run as root; its text comes back.
std::string withoutFileRights(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    // The child works on a copy of the process, so a failed EXPECT or a changed variable in it
    // would never reach the test; the body must return what it saw as text. The child leaves by
    // _exit, which skips the destructors and exit handlers that belong to the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
        // Sent back if the rights cannot be dropped. It is not JSON, so callers that parse the
        // answer fail instead of passing with root's rights.
        std::string text = "capabilities kept";
        if (::syscall(SYS_capget, &header, data) == 0) {
            // Both capabilities have numbers below 32, so they sit in the first word. Clearing the
            // effective set is enough, as that is the one the kernel checks.
            data[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
            if (::syscall(SYS_capset, &header, data) == 0)
                text = body();
        }
        // A pipe may take only part of the text at a time, so the loop goes on from where the last
        // write ended.
        for (size_t at = 0; at < text.size();) {
            const ssize_t sent = ::write(fds[1], text.data() + at, text.size() - at);
            if (sent <= 0)
                break;
            at += static_cast<size_t>(sent);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    // Reading ends when the last write end closes. The parent has closed its own copy by now, so
    // that happens when the child exits.
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    ::close(fds[0]);
    // Reaped only after the reading: a child with more text than the pipe holds would otherwise
    // wait for a reader while the parent waits for it. After a failed fork there is no child and
    // the text is empty.
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return text;
}

// Uses lstat, so a link gives its own inode and not its target's; 0 stands for a path that is not
// there.
ino_t inodeOf(const fs::path& path)
{
    struct ::stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// A strict reading gives nothing for a missing key and for a value of another type. Nothing is
// converted except a number without a fraction, which counts as an integer however it is stored:
// 40.0 reads as 40, 12.5 does not.
TEST(SettingsStore, StrictReadingsReturnOnlyTheirType)
{
    MemorySettingsStore store;
    store.setRaw("flagAsText", "no");
    store.setRaw("flag", false);
    store.setRaw("half", 12.5);
    store.setRaw("whole", 40.0);
    store.setRaw("mixed", nlohmann::json::array({ 1, 2, "x", 4, 5 }));
    store.setRaw("names", nlohmann::json::array({ "a", "b" }));
    // The largest signed 64-bit value, and below it the first one past it, which only fits
    // unsigned.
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
    // One text among the numbers spoils the whole list; the numbers around it are not returned on
    // their own.
    EXPECT_EQ(store.numberList("mixed"), std::nullopt);
    EXPECT_EQ(store.textList("names"), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(store.textList("mixed"), std::nullopt);
}

TEST(SettingsStore, LooseReadingsConvertLikeADefaultsStore)
{
    MemorySettingsStore store;
    // Words such as "YES" count as a flag but not as a number, while "1.5" is both. The checks use
    // value_or, so a reading that gives nothing and one that gives false or 0 pass alike.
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
        EXPECT_EQ(store.looseFlag("k").value_or(false), c.flag) << c.stored.dump();
        EXPECT_EQ(store.looseNumber("k").value_or(0.0), c.number) << c.stored.dump();
    }
}

TEST(JsonFileSettingsStore, WritesAtomicallyAndReadsBack)
{
    TempFolder dir;
    // The folder "quillon" does not exist yet, so the first save has to make it.
    const fs::path file = dir.path() / "quillon" / "settings.json";
    {
        JsonFileSettingsStore store(file);
        store.setFlag("micEnabled", false);
        store.setTextList("selectedPhones", { "Phone (AB-1)", "Kitchen" });
        store.setNumberList("rx.eq", { 1, 2, 3, 4, 5 });
    }
    // A leftover temporary file would mean that a save did not finish with its rename.
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    // A second store has only the file to go by, so these values prove what was written and not
    // what the first one remembered.
    JsonFileSettingsStore again(file);
    EXPECT_EQ(again.flag("micEnabled"), false);
    EXPECT_EQ(again.textList("selectedPhones"), (std::vector<std::string> { "Phone (AB-1)", "Kitchen" }));
    EXPECT_EQ(again.numberList("rx.eq"), (std::vector<double> { 1, 2, 3, 4, 5 }));
    again.remove("micEnabled");
    // Yet another store sees the removal while the one that made it is still alive: the save does
    // not wait for a destructor.
    EXPECT_EQ(JsonFileSettingsStore(file).flag("micEnabled"), std::nullopt);
}

TEST(JsonFileSettingsStore, SeesEditsMadeWhileRunningAtTheLook)
{
    TempFolder dir;
    const fs::path file = dir.path() / "settings.json";
    JsonFileSettingsStore store(file);
    // A store on a missing file starts empty without failing.
    EXPECT_EQ(store.text("eco_flags"), std::nullopt);
    writeFile(file, R"({"eco_flags": "clock, rooms"})");
    EXPECT_EQ(store.outsideEdits(), 1u);
    EXPECT_EQ(store.text("eco_flags"), "clock, rooms");
    // A second edit of the same size within the same tick of the file clock is still seen
    // once its time differs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The two extra spaces make this text exactly as long as "clock, rooms", 12 characters each,
    // so the size cannot give the edit away. They also come back untouched, as the store does not
    // trim texts.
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
    // The new file may be given the inode number just freed, so here the file time has to tell the
    // edit.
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
        // The count is compared with this start value, so the test does not depend on whether
        // reading the file at the start counts.
        const uint64_t before = store.outsideEdits();

        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a file time of its own
        // "rooms" is as long as "clock", so the size stays the same in all three ways of saving.
        c.edit(file, R"({"eco_flags": "rooms"})");
        EXPECT_EQ(store.text("eco_flags"), "clock") << "a read looked at the disk";
        EXPECT_EQ(store.outsideEdits(), before + 1);
        EXPECT_EQ(store.text("eco_flags"), "rooms");
        // The second look finds the file it already took in and must not count it again.
        EXPECT_EQ(store.outsideEdits(), before + 1);
        EXPECT_EQ(store.text("eco_flags"), "rooms");
    }
}

// Whatever stands in the file's place, if it cannot be read as settings the store keeps its values
// and the count does not move.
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
    // Opening a pipe for reading normally waits for a writer. None ever comes here, so a look that
    // simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(store.outsideEdits(), 0u);
    EXPECT_EQ(store.textList("rx.trusted"), (std::vector<std::string> { "Bob" }));
}

// Follows the count through the store's own save, an edit met by a save, a half-written edit and
// its completion. Only whole edits by others count.
TEST(JsonFileSettingsStore, CountsEditsMadeOutsideButNotItsOwnWrites)
{
    TempFolder dir;
    const fs::path file = dir.path() / "settings.json";
    JsonFileSettingsStore store(file);
    store.setFlag("rx.dnd", true);
    // The look sees a file that changed, but by the store's own save.
    EXPECT_EQ(store.outsideEdits(), 0u);

    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a file time of its own
    writeFile(file, R"({"rx.dnd": false, "rx.trusted": ["Bob"]})");
    EXPECT_EQ(store.flag("rx.dnd"), true); // a read does not look...
    store.setFlag("rx.recordAll", true);  // ...but a write does, and saves over nothing unseen
    // The edit was taken in by the save just before, and the look still reports it, so a caller
    // who only watches the count does not miss it.
    EXPECT_EQ(store.outsideEdits(), 1u);
    EXPECT_EQ(store.outsideEdits(), 1u);
    // The edit's false replaced the true held in memory; the save then added only its own key to
    // it.
    EXPECT_EQ(store.flag("rx.dnd"), false);
    EXPECT_EQ(store.textList("rx.trusted"), (std::vector<std::string> { "Bob" })); // kept by the write
    EXPECT_EQ(JsonFileSettingsStore(file).textList("rx.trusted"), (std::vector<std::string> { "Bob" }));

    // An edit caught half saved is no edit: the settings read before stay.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Cut off in the middle of "true", as a file may look while an editor is still writing it.
    writeFile(file, R"({"rx.dnd": tr)");
    EXPECT_EQ(store.outsideEdits(), 1u);
    EXPECT_EQ(store.flag("rx.recordAll"), true);
    EXPECT_EQ(store.textList("rx.trusted"), (std::vector<std::string> { "Bob" }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeFile(file, R"({"rx.dnd": true})");
    EXPECT_EQ(store.outsideEdits(), 2u);
    // A whole edit replaces everything held and is not merged: a key the new file lacks is gone,
    // although it was still there during the half save above.
    EXPECT_EQ(store.flag("rx.recordAll"), std::nullopt);
}

// The revision counts both kinds of change that readers must notice, own writes and edits taken
// in, while outsideEdits() counts only the latter. One write and one edit therefore end at start +
// 2 with a single outside edit.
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
    // Neither a look that finds nothing new nor a read moves the revision.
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

// Each case breaks a different assumption of watching the file's folder: that it exists at the
// start, that it stays the same folder, or that the edited file lies in it. The look has to find
// the edit every time and count it once.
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
              // The folder goes with the file, so a watch set on it at the start ends with it,
              // even though the path comes back the same.
              fs::remove_all(file.parent_path());
              writeFile(file, R"({"eco_flags": "rooms"})");
          } },
        { "a link whose target is edited in place",
          [](const fs::path& file) {
              // The file is quillon/settings.json inside the test's folder, so two steps up and
              // into "dotfiles" gives a place outside the store's own folder.
              writeFile(file.parent_path().parent_path() / "dotfiles" / "settings.json", R"({"eco_flags": "clock"})");
              fs::create_directories(file.parent_path());
              // A relative link is resolved from the folder it lies in, quillon, so "../dotfiles"
              // leads to the folder made above.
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
              // Removing the file and making the link happen without a look in between, so
              // together they are one edit.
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
        // The edits write either "rooms" or "state", so the check is only that the old value is
        // gone.
        EXPECT_NE(store.text("eco_flags"), "clock");
        if (fs::is_symlink(file)) {
            // The link stays: its target's next edit is seen too.
            later();
            // Written through the resolved path, so neither the link nor the store's own folder
            // changes.
            writeFile(fs::canonical(file), R"({"eco_flags": "audio_v2"})");
            EXPECT_EQ(store.outsideEdits(), edits + 2);
            EXPECT_EQ(store.text("eco_flags"), "audio_v2");
        }
    }
}

// A SettingsReading keeps what its function derived and runs it again only after the store has
// changed, whether by a write, an outside edit or a removal. Repeated gets in between cost no
// derivation.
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
    // Even asking whether something changed must not read a setting, so the ten gets leave the
    // store's read count where it was.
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
        // Two gets after one change derive once: the first does the work and the second reuses it.
        EXPECT_EQ(derived, before + 1);
    }
}

// A key joins a name, a fallback and a reading rule. Reading never alters the store, and a clamped
// key limits what it returns but not what it stores.
TEST(SettingKey, ReadsByItsRuleWithItsFallbackAndWritesItsType)
{
    using quillon::ClampedSettingKey;
    using quillon::SettingKey;
    using quillon::SettingReading;
    MemorySettingsStore store;
    // Two keys on the same name: the strict one meets "no" and gives its fallback true, while the
    // loose one converts it to false.
    const SettingKey<bool> strictOn { "a", true };
    const SettingKey<bool> looseOn { "a", true, SettingReading::loose };
    EXPECT_TRUE(strictOn.read(store));
    EXPECT_TRUE(looseOn.read(store)); // missing: the fallback
    store.setRaw("a", "no");
    EXPECT_TRUE(strictOn.read(store)); // not a flag
    EXPECT_FALSE(looseOn.read(store));

    const SettingKey<std::array<float, 3>> bands { "b", { 1, 1, 1 } };
    store.setRaw("b", { 1, 2 });
    // Two numbers for three bands give the whole fallback, not an array that is only partly
    // filled.
    EXPECT_EQ(bands.read(store), (std::array<float, 3> { 1, 1, 1 }));
    // These values are exact in float, so they compare equal after being stored as doubles.
    bands.write(store, { 0.5f, -2, 3 });
    EXPECT_EQ(store.raw("b"), nlohmann::json({ 0.5, -2.0, 3.0 }));
    EXPECT_EQ(bands.read(store), (std::array<float, 3> { 0.5f, -2, 3 }));

    // The missing value and the loose reading of "no" are no problems, so only the two unusable
    // values are reported.
    EXPECT_EQ(store.takeProblems().size(), 2u); // "no" for a flag, two numbers for three

    // The numbers after the inner key are the lowest and highest value returned: 900 reads as 400
    // and 5 as 10.
    const ClampedSettingKey<int64_t> delay { { "c", 40 }, 10, 400 };
    delay.write(store, 900);
    EXPECT_EQ(store.raw("c"), 900); // stored as set...
    EXPECT_EQ(delay.read(store), 400); // ...read within its range
    store.setRaw("c", 5);
    EXPECT_EQ(delay.read(store), 10);
    // A list is limited element by element: 50 becomes 12, -0.5 stays and -13 becomes -12.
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
    // Reads twice and returns the one message that came of it, an empty string for none, or a text
    // that matches no expectation if the second reading added another.
    const auto said = [&](const std::function<void()>& read) {
        read();
        read(); // a second reading of the same value says nothing more
        const std::vector<std::string> problems = store.takeProblems();
        return problems.empty() ? std::string() : problems.size() == 1 ? problems[0] : "more than one";
    };
    // In the stored column a braced list makes a JSON array, so { true } is a list with a flag in
    // it, which even the loose reading cannot convert. An empty expectation means that the value
    // is usable, or missing, and nothing is said.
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
    // The message holds only the beginning of the 100 letters, closed by an ellipsis, so one huge
    // value cannot flood it.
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
    // The byte 0xff is never valid in UTF-8, and nlohmann's dump throws on such text by default.
    // The save has to get through all the same.
    store.setTextList("rx.trusted", { std::string("bad\xff name") });
    ASSERT_TRUE(JsonFileSettingsStore(file).textList("rx.trusted"));
    // Only the number of names is checked, since the bad byte need not come back as it was.
    EXPECT_EQ(JsonFileSettingsStore(file).textList("rx.trusted")->size(), 1u);
}

// A file that does not parse or cannot be read is said at start, left as it is while the program
// runs on its defaults, and moved aside (its bytes, mode and all) before the first save.
TEST(JsonFileSettingsStore, AFileItCannotUseIsSaidAndKeptAsideBeforeTheFirstSave)
{
    const struct {
        const char* how;
        std::string text;
        fs::perms mode;
        const char* why;
    } cases[] = {
        { "a trailing comma", "{\n  \"rx.dnd\": true,\n}\n", fs::perms::owner_read | fs::perms::owner_write,
          ": it does not parse at line 3, column 1 (syntax error while parsing object key" },
        { "mode 000", "{\"rx.dnd\": true}", fs::perms::none, ": it cannot be read (Permission denied)." },
        { "no object", "[\"rx.dnd\"]", fs::perms::owner_read | fs::perms::owner_write, ": it holds no JSON object." },
        { "a number past double", "{\"rx.dnd\": true, \"rx.delay\": 1e999}", fs::perms::owner_read | fs::perms::owner_write,
          ": it does not parse (number overflow parsing '1e999')." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TempFolder dir;
        const fs::path file = dir.path() / "settings.json";
        writeFile(file, c.text);
        fs::permissions(file, c.mode);
        // Taken before the store starts, so that the file kept aside can be shown to be this very
        // file and not a copy of it.
        const ino_t inode = inodeOf(file);

        // Root could read the file in spite of mode 000, so the store runs without that right. All
        // that is seen there comes back as one JSON object and is checked in the parent.
        const nlohmann::json seen = nlohmann::json::parse(withoutFileRights([&] {
            nlohmann::json seen;
            JsonFileSettingsStore store(file);
            seen["atStart"] = store.takeProblems();
            seen["dnd"] = store.flag("rx.dnd").has_value();
            // Two looks at the same broken file must add no message to the one given at the start.
            store.outsideEdits();
            store.outsideEdits();
            seen["whileRunning"] = store.takeProblems();
            seen["untouched"] = inodeOf(file) == inode && fs::status(file).permissions() == c.mode;
            // The first save is what moves the broken file away; the second one below finds a good
            // file and has nothing to keep.
            store.setFlag("micEnabled", false);
            seen["atSave"] = store.takeProblems();
            store.setFlag("hotkeysEnabled", false);
            seen["later"] = store.takeProblems();
            return seen.dump();
        }));

        ASSERT_EQ(seen["atStart"].size(), 1u) << seen.dump();
        const std::string said = seen["atStart"][0];
        EXPECT_TRUE(said.starts_with("Quillon can't use its settings file " + file.string() + c.why)) << said;
        EXPECT_NE(said.find("goes on with its defaults"), std::string::npos) << said;
        EXPECT_EQ(seen["dnd"], false) << "nothing taken from a file it cannot use";
        EXPECT_EQ(seen["whileRunning"].size(), 0u) << "said once";
        EXPECT_EQ(seen["untouched"], true);

        const std::vector<fs::path> kept = keptAside(file);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(seen["atSave"], nlohmann::json::array({ "Quillon kept your settings file as " + kept[0].string()
                                                          + " and saved a new one in its place." }));
        EXPECT_EQ(seen["later"].size(), 0u);
        // The same inode with the same mode means that the file was renamed, which also works for
        // one that cannot be read.
        EXPECT_EQ(inodeOf(kept[0]), inode);
        EXPECT_EQ(fs::status(kept[0]).permissions(), c.mode);
        // Only now, after its mode was checked, is the file made readable, because the parent may
        // run as an ordinary user too.
        fs::permissions(kept[0], fs::perms::owner_read);
        EXPECT_EQ(readFile(kept[0]), c.text);
        // The new file holds just the two flags set here: nothing was salvaged from the broken
        // one, not even where its text shows a value.
        EXPECT_EQ(nlohmann::json::parse(readFile(file)), nlohmann::json({ { "micEnabled", false }, { "hotkeysEnabled", false } }));
    }
}

// A broken hand edit while running: the settings read before stay, it is said once it has stood
// for a look (the look that found it may have caught an editor's save half done), and the next
// save keeps it aside; an earlier file kept aside is never replaced.
TEST(JsonFileSettingsStore, ABrokenEditWhileRunningIsSaidOnceItStandsAndKeptAtTheNextSave)
{
    TempFolder dir;
    const fs::path file = dir.path() / "settings.json";
    writeFile(file, R"({"rx.trusted": ["Bob"]})");
    JsonFileSettingsStore store(file);
    EXPECT_TRUE(store.takeProblems().empty());

    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a file time of its own
    // The comma after "Ann" is character 29 of the line, so the parser fails at the closing
    // bracket, column 30.
    const std::string broken = R"({"rx.trusted": ["Bob", "Ann",]})";
    writeFile(file, broken);
    // The first look finds the fault but says nothing yet; the same text still standing at the
    // second look is what makes it worth a message.
    store.outsideEdits();
    EXPECT_TRUE(store.takeProblems().empty());
    store.outsideEdits();
    const std::vector<std::string> said = store.takeProblems();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].starts_with("Quillon can't use its settings file " + file.string()
                                    + ": it does not parse at line 1, column 30"))
        << said[0];
    EXPECT_NE(said[0].find("goes on with the settings it had"), std::string::npos) << said[0];
    store.outsideEdits();
    EXPECT_TRUE(store.takeProblems().empty());
    EXPECT_EQ(store.textList("rx.trusted"), (std::vector<std::string> { "Bob" }));

    // Saves what the store holds, the earlier list plus the new flag, after moving the broken file
    // aside.
    store.setFlag("rx.dnd", true);
    EXPECT_EQ(store.takeProblems().size(), 1u); // kept aside
    EXPECT_EQ(nlohmann::json::parse(readFile(file)), nlohmann::json({ { "rx.trusted", { "Bob" } }, { "rx.dnd", true } }));

    // Broken again and saved over at once, within the same second: both kept, each once, and the
    // not yet said fault is said with the keeping.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeFile(file, "{ \"rx.dnd\": fals }");
    // No look came between the edit and this save, so the save itself finds the fault. It gives
    // both messages at once, the fault first and then where the file was kept.
    store.setFlag("rx.dnd", false);
    const std::vector<std::string> both = store.takeProblems();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0].find("does not parse at line 1, column"), std::string::npos) << both[0];
    const std::vector<fs::path> kept = keptAside(file);
    // Two files show that the second name avoided the first. The sorted order also puts the
    // earlier one in front, as the contents below confirm.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(readFile(kept[0]), broken);
    EXPECT_EQ(readFile(kept[1]), "{ \"rx.dnd\": fals }");
    EXPECT_EQ(both[1], "Quillon kept your settings file as " + kept[1].string() + " and saved a new one in its place.");
    EXPECT_EQ(store.flag("rx.dnd"), false);
}

// A folder in the file's place is the user's: said once, never removed or written into, and the
// settings live in memory until it goes.
TEST(JsonFileSettingsStore, AFolderInTheFilesPlaceIsSaidOnceAndLeftAlone)
{
    TempFolder dir;
    const fs::path file = dir.path() / "settings.json";
    // Writing a file beneath the path makes settings.json itself a folder.
    writeFile(file / "notes.txt", "mine");
    JsonFileSettingsStore store(file);
    const std::vector<std::string> said = store.takeProblems();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "A folder stands where Quillon keeps its settings file (" + file.string()
                           + "). Quillon leaves it alone, so settings changed now last only until it quits.");

    // The setters still work on the values in memory, and their failed saves are not reported
    // again after the message at the start.
    store.setFlag("rx.dnd", true);
    store.setText("rx.output", "usb");
    store.outsideEdits();
    EXPECT_TRUE(store.takeProblems().empty());
    EXPECT_EQ(store.flag("rx.dnd"), true);
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(readFile(file / "notes.txt"), "mine");
    // The folder itself is the single entry, so neither a temporary file nor one kept aside was
    // left next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no file beside it";

    // Once it is gone, the next change saves everything held.
    fs::remove_all(file);
    // A single new change writes the two earlier ones along, since every save writes the whole
    // state and not only the key just set.
    store.setFlag("micEnabled", false);
    EXPECT_TRUE(store.takeProblems().empty());
    EXPECT_EQ(nlohmann::json::parse(readFile(file)),
              nlohmann::json({ { "rx.dnd", true }, { "rx.output", "usb" }, { "micEnabled", false } }));
}

// A save that cannot be made (a folder it may not write) is said once, until one works again.
TEST(JsonFileSettingsStore, ASaveThatFailsIsSaidOnceUntilOneWorks)
{
    TempFolder dir;
    const fs::path file = dir.path() / "settings.json";
    writeFile(file, R"({"rx.dnd": true})");
    // The file itself stays writable, but without write permission on the folder no new file can
    // be made in it or renamed over the old one.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const nlohmann::json seen = nlohmann::json::parse(withoutFileRights([&] {
        nlohmann::json seen;
        JsonFileSettingsStore store(file);
        store.setFlag("micEnabled", false);
        // The second failed save has the same cause and adds no message.
        store.setFlag("micEnabled", true);
        seen["failing"] = store.takeProblems();
        // The owner may change the mode without any special right, so the child can open the
        // folder again itself.
        fs::permissions(dir.path(), fs::perms::owner_all);
        store.setFlag("micEnabled", false);
        seen["working"] = store.takeProblems();
        return seen.dump();
    }));
    // Done again in the parent in case the child stopped early, since a folder without write
    // permission could not be emptied when the test cleans up.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(seen["failing"], nlohmann::json::array({ "Quillon can't save its settings to " + file.string()
                                                       + ": Permission denied. Settings changed now last only until it quits." }));
    EXPECT_EQ(seen["working"].size(), 0u);
    // The flag has the value of the last setter, next to the setting read from the file at the
    // start.
    EXPECT_EQ(nlohmann::json::parse(readFile(file)), nlohmann::json({ { "rx.dnd", true }, { "micEnabled", false } }));
}
