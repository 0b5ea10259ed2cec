/*
 * Checks the list of finished recordings, their playback and their deletion, with real files in
 * the recordings folder but fake players and a virtual clock. A test writes files with chosen
 * ages, has the model read the folder, and compares names and order. Lengths and the end of
 * playback arrive through the queue, so runReady comes before they are checked.
 */
#include "models/receiver_test.h"
#include "support/temp_folder.h"

#include <fstream>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::ReceiverTest;

namespace fs = std::filesystem;

namespace {

class ReceiverRecordings : public ReceiverTest {
protected:
    fs::path folder() { return MacRecorder::folder(fixture.folders); }

    // A file of `bytes` bytes written `age` before the virtual now.
    fs::path file(const std::string& name, size_t bytes, std::chrono::seconds age)
    {
        const fs::path path = folder() / name;
        // The temporary stream closes at the end of this statement. Were it still open, a later
        // flush would replace the date set below.
        std::ofstream(path) << std::string(bytes, 'x');
        // The virtual time counts seconds on the system clock, while file times may have another
        // epoch, so it is converted. Casting to the file clock's ticks can lose a fraction, hence
        // the tolerance where a date is compared.
        const auto now = std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::duration<double>>(
            std::chrono::duration<double>(fixture.time.now())));
        fs::last_write_time(path, std::chrono::time_point_cast<fs::file_time_type::duration>(now - age));
        return path;
    }

    std::vector<std::string> listed()
    {
        std::vector<std::string> names;
        for (const auto& item : rx().recordings())
            names.push_back(item.url.filename().string());
        return names;
    }

    // Just the path is filled in; playback and deletion are tested with nothing else known about
    // the file.
    RecordingItem item(const std::string& name) { return RecordingItem { folder() / name, 0, 0, 0 }; }
};

} // namespace

TEST_F(ReceiverRecordings, ListsTheM4aFilesNewestFirst)
{
    file("old.m4a", 10, 300s);
    file("new.m4a", 20, 10s);
    file("middle.m4a", 30, 100s);
    // The newest files here are ones that must not be listed: the ending has to be exactly ".m4a",
    // in lower case and last.
    file("upper.M4A", 1, 0s);
    file("notes.m4a.txt", 1, 0s);
    fs::create_directory(folder() / "sub");
    // "middle.m4a" gets no length on purpose: it is still listed, with 0 seconds.
    fixture.audioFileInfo.durations = { { "old.m4a", 61.5 }, { "new.m4a", 2.25 } };

    rx().reloadRecordings();
    fixture.time.runReady(); // the lengths
    ASSERT_EQ(listed(), (std::vector<std::string> { "new.m4a", "middle.m4a", "old.m4a" }));
    const RecordingItem& newest = rx().recordings()[0];
    EXPECT_EQ(newest.size, 20);
    EXPECT_EQ(newest.seconds, 2.25);
    EXPECT_NEAR(newest.date, fixture.time.now() - 10, 1e-3);
    EXPECT_EQ(rx().recordings()[1].seconds, 0); // not audio
    EXPECT_EQ(rx().recordings()[2].seconds, 61.5);
}

TEST_F(ReceiverRecordings, EqualDatesKeepTheFolderOrder)
{
    for (const char* name : { "a.m4a", "b.m4a", "c.m4a", "d.m4a", "e.m4a" })
        file(name, 1, 5s);
    // The folder's order is unspecified, so it is read rather than assumed. With equal dates the
    // sort must leave it as it is.
    std::vector<std::string> folderOrder;
    for (const auto& entry : fs::directory_iterator(folder()))
        folderOrder.push_back(entry.path().filename().string());
    rx().reloadRecordings();
    EXPECT_EQ(listed(), folderOrder);
}

TEST_F(ReceiverRecordings, FolderThatCannotBeListedGivesAnEmptyList)
{
    file("a.m4a", 1, 5s);
    rx().reloadRecordings();
    ASSERT_EQ(rx().recordings().size(), 1u);
    fs::remove_all(folder());
    // A plain file in the folder's place makes listing fail, and the folder can't simply be
    // created again. The entry listed before has to go.
    std::ofstream(folder()) << "a file where the folder should be";
    rx().reloadRecordings();
    EXPECT_TRUE(rx().recordings().empty());
}

TEST_F(ReceiverRecordings, PlaybackTogglesAndTheMarkFollowsThePlayer)
{
    file("a.m4a", 1, 5s);
    file("b.m4a", 1, 5s);
    // The fake keeps players after they are destroyed, so their state can still be checked.
    auto& players = fixture.players.players;

    rx().togglePlayback(item("a.m4a"));
    EXPECT_EQ(rx().playing(), folder() / "a.m4a");
    rx().togglePlayback(item("b.m4a")); // switches: the first player goes
    EXPECT_EQ(rx().playing(), folder() / "b.m4a");
    ASSERT_EQ(players.size(), 2u);
    EXPECT_TRUE(players[0]->destroyed);
    rx().togglePlayback(item("b.m4a")); // the one playing: stops
    EXPECT_EQ(rx().playing(), std::nullopt);
    EXPECT_EQ(players[1]->stops, 1);

    // Played out: the player's word clears the mark at once, not at the next check.
    rx().togglePlayback(item("a.m4a"));
    fixture.time.advance(450ms);
    EXPECT_EQ(rx().playing(), folder() / "a.m4a");
    // Index 2 is the third player: "a", "b" and "a" again each made one, and stopping "b" made
    // none.
    fixture.players.playOut(2);
    fixture.time.runReady();
    EXPECT_EQ(rx().playing(), std::nullopt);
}

TEST_F(ReceiverRecordings, FileThatCannotPlayIsNotMarked)
{
    file("a.m4a", 1, 5s);
    fixture.players.unopenable = { "broken.m4a" };
    fixture.players.unstartable = { "silent.m4a" };
    // Two ways to fail: the first file can't be opened at all, the second opens but its player
    // doesn't start.
    rx().togglePlayback(item("broken.m4a"));
    rx().togglePlayback(item("silent.m4a"));
    EXPECT_EQ(rx().playing(), std::nullopt);

    // The earlier file's watcher finds no playing player and clears its mark.
    rx().togglePlayback(item("a.m4a"));
    rx().togglePlayback(item("silent.m4a"));
    EXPECT_EQ(rx().playing(), folder() / "a.m4a");
    fixture.time.advance(300ms);
    EXPECT_EQ(rx().playing(), std::nullopt);
}

TEST_F(ReceiverRecordings, DeletingTheFileThatPlaysStopsItFirst)
{
    file("a.m4a", 1, 5s);
    file("b.m4a", 1, 6s);
    rx().reloadRecordings();
    // The newest comes first, so entry 0 is "a.m4a", 5 s old against 6 s for "b.m4a".
    rx().togglePlayback(rx().recordings()[0]);
    rx().deleteRecording(rx().recordings()[0]);
    EXPECT_EQ(rx().playing(), std::nullopt);
    EXPECT_EQ(fixture.players.players[0]->stops, 1);
    EXPECT_FALSE(fs::exists(folder() / "a.m4a"));
    EXPECT_EQ(listed(), (std::vector<std::string> { "b.m4a" }));

    rx().deleteRecording(item("gone.m4a")); // a failure is ignored
    EXPECT_EQ(listed(), (std::vector<std::string> { "b.m4a" }));
}

TEST_F(ReceiverRecordings, DeletesNothingOutsideTheFolder)
{
    test::TempFolder elsewhere;
    const fs::path outside = elsewhere.path() / "keep.m4a";
    std::ofstream(outside) << "x";
    fs::create_directory(folder() / "sub");
    std::ofstream(folder() / "sub" / "deep.m4a") << "x";
    std::ofstream(folder() / "notes.txt") << "x";
    const fs::path above = folder().parent_path() / "above.m4a";
    std::ofstream(above) << "x";
    // The link lies in the folder but points out of it, so a check on the resolved path would
    // wrongly refuse to delete it.
    fs::create_symlink(outside, folder() / "link.m4a");

    // Each path breaks one rule: another folder, a way out through "..", a subfolder, a wrong
    // ending, and a bare name that isn't in the folder.
    for (const fs::path& url : { outside, folder() / ".." / "above.m4a", folder() / "sub" / "deep.m4a",
                                 folder() / "notes.txt", fs::path("keep.m4a") })
        rx().deleteRecording(RecordingItem { url, 0, 0, 0 });
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(above));
    EXPECT_TRUE(fs::exists(folder() / "sub" / "deep.m4a"));
    EXPECT_TRUE(fs::exists(folder() / "notes.txt"));

    // A link in the folder is a recording there: it goes, what it points to stays.
    rx().deleteRecording(item("link.m4a"));
    EXPECT_FALSE(fs::is_symlink(folder() / "link.m4a"));
    EXPECT_TRUE(fs::exists(outside));
}
