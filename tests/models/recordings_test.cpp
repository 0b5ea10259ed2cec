#include "audio/mac_recorder.h"
#include "models/recordings.h"
#include "support/fake_audio_player.h"
#include "support/fixed_user_folders.h"
#include "support/temp_folder.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace std::chrono_literals;
using namespace quillon;

namespace fs = std::filesystem;

namespace {

// Durations by file name, counting the reads: a real read of a long fragmented file is slow.
class CountingFileInfo final : public AudioFileInfo {
public:
    std::optional<double> seconds(const fs::path& path) const override
    {
        ++reads[path.filename().string()];
        const auto it = durations.find(path.filename().string());
        return it == durations.end() ? std::nullopt : std::optional<double>(it->second);
    }

    std::map<std::string, double> durations;
    mutable std::map<std::string, int> reads;
};

class RecordingsTest : public ::testing::Test {
protected:
    fs::path folder() const { return MacRecorder::folder(folders); }
    void write(const std::string& name, size_t bytes) { std::ofstream(folder() / name) << std::string(bytes, 'x'); }
    double seconds(const std::string& name) const
    {
        for (const RecordingItem& item : recordings.items())
            if (item.url.filename() == name)
                return item.measuring ? -2 : item.seconds;
        return -1;
    }
    // Lists the folder and lets the lengths be read.
    void reload()
    {
        recordings.reload();
        time.runReady();
    }

    test::TempFolder home;
    test::FixedUserFolders folders { home.path() / "Documents", home.path() };
    CountingFileInfo info;
    test::FakeAudioPlayers players;
    test::VirtualTime time;
    int changes = 0;
    const std::shared_ptr<Recordings> owned = std::make_shared<Recordings>(
        Recordings::Services { folders, info, players.factory(), time, time }, [this] { ++changes; });
    Recordings& recordings = *owned;
};

} // namespace

// Fault: every listing read every file's duration again, 54 ms for one 30-minute fragmented
// recording, on the main thread.
TEST_F(RecordingsTest, ADurationIsReadAgainOnlyWhenItsFileChanged)
{
    write("a.m4a", 10);
    write("b.m4a", 10);
    info.durations = { { "a.m4a", 1.5 }, { "b.m4a", 2.5 } };
    reload();
    reload();
    EXPECT_EQ(info.reads, (std::map<std::string, int> { { "a.m4a", 1 }, { "b.m4a", 1 } }));
    EXPECT_EQ(seconds("a.m4a"), 1.5);

    // Grown (a recording still being written), or written again at the same size.
    write("a.m4a", 20);
    info.durations["a.m4a"] = 3;
    fs::last_write_time(folder() / "b.m4a", fs::last_write_time(folder() / "b.m4a") + 1s);
    info.durations["b.m4a"] = 4;
    reload();
    EXPECT_EQ(info.reads, (std::map<std::string, int> { { "a.m4a", 2 }, { "b.m4a", 2 } }));
    EXPECT_EQ(seconds("a.m4a"), 3);
    EXPECT_EQ(seconds("b.m4a"), 4);

    // A file gone and back with the same size and time is read again: only listed files are kept.
    const auto written = fs::last_write_time(folder() / "b.m4a");
    fs::rename(folder() / "b.m4a", home.path() / "b.m4a");
    reload();
    fs::rename(home.path() / "b.m4a", folder() / "b.m4a");
    fs::last_write_time(folder() / "b.m4a", written);
    reload();
    EXPECT_EQ(info.reads["b.m4a"], 3);
    EXPECT_EQ(info.reads["a.m4a"], 2);
}

// A folder of long recordings lists at once: the rows come first, and their lengths are read on
// a queue of their own, each published as it is in. The main queue never reads a file.
TEST_F(RecordingsTest, RowsComeAtOnceAndTheirLengthsFollowFromAnotherQueue)
{
    write("a.m4a", 10);
    write("b.m4a", 20);
    fs::last_write_time(folder() / "a.m4a", fs::last_write_time(folder() / "b.m4a") - 10s);
    info.durations = { { "a.m4a", 1.5 }, { "b.m4a", 2.5 } };
    time.hold("quillon.recordings", 5s);
    recordings.reload();
    time.advance(4s); // the main queue runs, the reader does not
    ASSERT_EQ(recordings.items().size(), 2u);
    EXPECT_EQ(recordings.items()[0].url.filename(), "b.m4a");
    EXPECT_EQ(recordings.items()[0].size, 20);
    EXPECT_EQ(seconds("a.m4a"), -2);
    EXPECT_EQ(seconds("b.m4a"), -2);
    EXPECT_EQ(recordings.items()[0].seconds, 0);
    EXPECT_TRUE(info.reads.empty());
    EXPECT_EQ(changes, 1);

    // Listed again meanwhile: nothing is asked for twice.
    recordings.reload();
    time.advance(2s);
    EXPECT_EQ(info.reads, (std::map<std::string, int> { { "a.m4a", 1 }, { "b.m4a", 1 } }));
    EXPECT_EQ(seconds("a.m4a"), 1.5);
    EXPECT_EQ(seconds("b.m4a"), 2.5);
    EXPECT_EQ(changes, 4); // two listings, then each length as it came

    // A length read for a file that went meanwhile is dropped with it.
    recordings.reload(); // nothing to read
    write("c.m4a", 5);
    info.durations["c.m4a"] = 9;
    recordings.reload();
    fs::remove(folder() / "c.m4a");
    recordings.reload();
    const int before = changes;
    time.runReady();
    EXPECT_EQ(info.reads["c.m4a"], 1);
    EXPECT_EQ(changes, before);
    EXPECT_EQ(recordings.items().size(), 2u);
}

// A recording added, growing or removed while the page is open costs its own read alone.
TEST_F(RecordingsTest, AChangeToOneFileReadsThatFileAlone)
{
    for (int i = 0; i < 20; ++i) {
        write("r" + std::to_string(i) + ".m4a", 10);
        info.durations["r" + std::to_string(i) + ".m4a"] = i;
    }
    reload();
    ASSERT_EQ(info.reads.size(), 20u);
    const auto readsNow = [&] {
        int total = 0;
        for (const auto& [_, count] : info.reads)
            total += count;
        return total;
    };

    write("new.m4a", 10); // added
    reload();
    EXPECT_EQ(readsNow(), 21);
    write("new.m4a", 30); // growing
    info.durations["new.m4a"] = 7;
    reload();
    EXPECT_EQ(readsNow(), 22);
    EXPECT_EQ(seconds("new.m4a"), 7);
    fs::remove(folder() / "r3.m4a"); // removed
    reload();
    EXPECT_EQ(readsNow(), 22);
    EXPECT_EQ(recordings.items().size(), 20u);
    EXPECT_EQ(seconds("r19.m4a"), 19);
}

// The model may go while lengths are still to be read; nothing runs for it afterwards.
TEST_F(RecordingsTest, LengthsStillToReadGoWithTheModel)
{
    write("a.m4a", 10);
    auto model = std::make_shared<Recordings>(
        Recordings::Services { folders, info, players.factory(), time, time }, [this] { ++changes; });
    model->reload();
    model.reset();
    time.runReady();
    EXPECT_TRUE(info.reads.empty());
}
