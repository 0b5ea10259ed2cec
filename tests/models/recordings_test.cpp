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
                return item.seconds;
        return -1;
    }

    test::TempFolder home;
    test::FixedUserFolders folders { home.path() / "Documents", home.path() };
    CountingFileInfo info;
    test::FakeAudioPlayers players;
    test::VirtualTime time;
    int changes = 0;
    const std::shared_ptr<Recordings> owned = std::make_shared<Recordings>(
        Recordings::Services { folders, info, players.factory(), time, time.main() }, [this] { ++changes; });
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
    recordings.reload();
    recordings.reload();
    EXPECT_EQ(info.reads, (std::map<std::string, int> { { "a.m4a", 1 }, { "b.m4a", 1 } }));
    EXPECT_EQ(seconds("a.m4a"), 1.5);
    EXPECT_EQ(changes, 2);

    // Grown (a recording still being written), or written again at the same size.
    write("a.m4a", 20);
    info.durations["a.m4a"] = 3;
    fs::last_write_time(folder() / "b.m4a", fs::last_write_time(folder() / "b.m4a") + 1s);
    info.durations["b.m4a"] = 4;
    recordings.reload();
    EXPECT_EQ(info.reads, (std::map<std::string, int> { { "a.m4a", 2 }, { "b.m4a", 2 } }));
    EXPECT_EQ(seconds("a.m4a"), 3);
    EXPECT_EQ(seconds("b.m4a"), 4);

    // A file gone and back with the same size and time is read again: only listed files are kept.
    const auto written = fs::last_write_time(folder() / "b.m4a");
    fs::rename(folder() / "b.m4a", home.path() / "b.m4a");
    recordings.reload();
    fs::rename(home.path() / "b.m4a", folder() / "b.m4a");
    fs::last_write_time(folder() / "b.m4a", written);
    recordings.reload();
    EXPECT_EQ(info.reads["b.m4a"], 3);
    EXPECT_EQ(info.reads["a.m4a"], 2);
}
