#include "audio/mac_recorder.h"
#include "platform/linux/ffmpeg_aac_writer.h"
#include "platform/linux/ffmpeg_audio_file_info.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/aac_read_back.h"
#include "support/failing_aac_writer.h"
#include "support/fixed_user_folders.h"
#include "support/temp_folder.h"
#include "support/test_signals.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using quillon::FfmpegAacWriter;
using quillon::FfmpegAudioFileInfo;
using quillon::LinuxDispatch;
using quillon::MacRecorder;
using quillon::QueuePriority;
using quillon::ThreadSerialQueue;
using quillon::test::FailingAacWriter;
using quillon::test::TempFolder;
using quillon::test::WriteFailure;
using quillon::test::FixedUserFolders;
using quillon::test::fileContents;
using quillon::test::readBack;
using quillon::test::sineTone;
using quillon::test::VirtualTime;

namespace {

// The recording's length in frames at 48 kHz; -1 when it cannot be read.
long frames(const fs::path& path)
{
    return std::lround(FfmpegAudioFileInfo().seconds(path).value_or(-1.0) * quillon::AudioFormat::kSampleRate);
}

class MacRecorderTest : public testing::Test {
protected:
    fs::path recordings() const { return root.path() / "home" / "Documents" / "Recordings"; }

    TempFolder root;
    FixedUserFolders folders { root.path() / "home" / "Documents", root.path() / "tmp" };
    VirtualTime time; // the wall clock only
    ThreadSerialQueue mainQueue { "quillon.test", QueuePriority::unspecified };
    LinuxDispatch dispatch { mainQueue };
    MacRecorder::Services services { folders, &FfmpegAacWriter::create, time, dispatch };
};

// Runs with TZ set to nine hours east of UTC, so that the local time in a name shows.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

} // namespace

TEST_F(MacRecorderTest, FileNameIsTheSafeNameAndTheLocalTime)
{
    ScopedTimeZone zone("QLN-9");
    std::tm utc {};
    utc.tm_year = 2026 - 1900;
    utc.tm_mon = 2;
    utc.tm_mday = 5;
    utc.tm_hour = 5; // 14:07:09 in the zone above
    utc.tm_min = 7;
    utc.tm_sec = 9;
    time.setWall(static_cast<double>(::timegm(&utc)) + 0.75); // seconds are cut, not rounded

    struct Case {
        std::string name;
        std::string stem;
    };
    const Case cases[] = {
        { "Bob's/iPhone: 2", "Bob's-iPhone- 2" },
        { "/:\\?%*|\"<>", "----------" },
        { std::string("a\0b\tc\x1f" "d\x7f" "e", 9), "a-b-c-d-e" },
        { "C1\u0085\u009f and not\u00a0\u00e9", "C1-- and not\u00a0\u00e9" },
        { "..", ".." },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        auto recorder = MacRecorder::create(services, c.name);
        ASSERT_TRUE(recorder);
        EXPECT_EQ(recorder->url(), recordings() / (c.stem + " 2026-03-05 14.07.09.m4a"));
        EXPECT_EQ(recorder->url().parent_path(), recordings());
        EXPECT_TRUE(fs::is_regular_file(recorder->url()));
    }
}

// Two phones of one name, or a stop and restart within a second, must not share a file.
TEST_F(MacRecorderTest, ATakenNameGetsTheNextNumberEvenUnderARace)
{
    time.setWall(1'800'000'000.0);
    const std::string stem = recordings().string() + "/Ann " + [] {
        std::time_t t = 1'800'000'000;
        std::tm local {};
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
        return std::string(text);
    }();
    fs::create_directories(recordings());
    std::ofstream(stem + ".m4a") << "an older file";

    constexpr int kRacers = 6;
    std::vector<std::shared_ptr<MacRecorder>> made(kRacers);
    std::vector<std::thread> racers;
    for (int i = 0; i < kRacers; ++i)
        racers.emplace_back([&, i] { made[i] = MacRecorder::create(services, "Ann"); });
    for (auto& racer : racers)
        racer.join();

    std::set<fs::path> urls;
    for (const auto& recorder : made) {
        ASSERT_TRUE(recorder);
        urls.insert(recorder->url());
    }
    std::set<fs::path> expected;
    for (int copy = 2; copy < 2 + kRacers; ++copy)
        expected.insert(stem + " " + std::to_string(copy) + ".m4a");
    EXPECT_EQ(urls, expected);
    EXPECT_EQ(fileContents(stem + ".m4a"), "an older file");
}

TEST_F(MacRecorderTest, WritesLandInOrderAndCloseWaitsForThem)
{
    auto recorder = MacRecorder::create(services, "Phone");
    ASSERT_TRUE(recorder);
    // 0.5 s of silence, then 0.5 s of tone, in 10 ms blocks as the mixer hands them over.
    const std::vector<float> loud = sineTone(24000);
    for (int block = 0; block < 50; ++block)
        recorder->write(std::vector<float>(480, 0.0f));
    recorder->write({});
    for (size_t at = 0; at < loud.size(); at += 480)
        recorder->write(std::vector<float>(loud.begin() + at, loud.begin() + at + 480));
    recorder->closeAndWait();

    // Complete as soon as the close returns.
    EXPECT_EQ(frames(recorder->url()), 48000);
    const auto file = readBack(recorder->url());
    ASSERT_TRUE(file);
    ASSERT_GE(file->samples.size(), 48000u);
    const std::span<const float> samples(file->samples);
    EXPECT_LT(quillon::signal::rms(samples.first(22000)), 0.01);
    EXPECT_NEAR(quillon::signal::rms(samples.subspan(26000, 22000)), 0.5 / std::sqrt(2.0), 0.05);

    // After the close, writes find no file.
    const fs::path url = recorder->url();
    recorder->write(loud);
    recorder.reset();
    EXPECT_EQ(frames(url), 48000);
}

// A file that stops taking blocks (its disk filled): the recorder reports it once, with the
// file's name, writes nothing more, and the file keeps what it took before.
TEST_F(MacRecorderTest, AWriteFailureIsReportedOnceAndEndsTheRecording)
{
    services.createWriter = [](const fs::path& path, const quillon::AacFormat& format, std::error_code& error) {
        std::unique_ptr<quillon::AacWriter> file = FfmpegAacWriter::create(path, format, error);
        return file ? std::make_unique<FailingAacWriter>(std::move(file), WriteFailure { 50 }) : nullptr;
    };
    std::vector<std::pair<fs::path, std::error_code>> failures; // written on the queue, read after its last task
    auto recorder = MacRecorder::create(services, "Phone", [&](const fs::path& url, std::error_code error) {
        failures.emplace_back(url, error);
    });
    ASSERT_TRUE(recorder);
    for (int block = 0; block < 100; ++block)
        recorder->write(sineTone(480));
    recorder->closeAndWait();

    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, recorder->url());
    EXPECT_EQ(failures[0].second, std::errc::no_space_on_device);
    EXPECT_EQ(frames(recorder->url()), 50 * 480);
}

// A recording that ends without audio leaves no file, however it ends: a phone that sent
// nothing playable, or a folder already full when the recording started. A failure is still
// reported, since the recording stopped on it.
TEST_F(MacRecorderTest, ARecordingWithoutAudioLeavesNoFile)
{
    struct Case {
        const char* what;
        std::vector<std::vector<float>> blocks;
        std::optional<WriteFailure> failure;
        bool freed; // dropped without a close
    };
    const Case cases[] = {
        { "nothing written", {}, std::nullopt, false },
        { "only empty blocks", { {}, {} }, std::nullopt, false },
        { "nothing written, then freed", {}, std::nullopt, true },
        { "the first write fails", { sineTone(480), sineTone(480) }, WriteFailure { 0 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.createWriter = [failure = c.failure](const fs::path& path, const quillon::AacFormat& format,
                                                      std::error_code& error) {
            std::unique_ptr<quillon::AacWriter> file = FfmpegAacWriter::create(path, format, error);
            if (file && failure)
                file = std::make_unique<FailingAacWriter>(std::move(file), *failure);
            return file;
        };
        int failures = 0; // written on the queue, read after its last task
        auto recorder = MacRecorder::create(services, "Phone", [&](const fs::path&, std::error_code) { ++failures; });
        ASSERT_TRUE(recorder);
        const fs::path url = recorder->url();
        EXPECT_TRUE(fs::exists(url)); // the name is taken while it records
        for (const auto& block : c.blocks)
            recorder->write(block);
        if (!c.freed)
            recorder->closeAndWait();
        recorder.reset();
        EXPECT_FALSE(fs::exists(url));
        EXPECT_EQ(failures, c.failure ? 1 : 0);
    }
}

TEST_F(MacRecorderTest, RecordingIsAacMono48kHzAt96kbps)
{
    auto recorder = MacRecorder::create(services, "Phone");
    ASSERT_TRUE(recorder);
    // Noise, which takes every bit the encoder is allowed.
    recorder->write(quillon::signal::noise(96000, 1));
    recorder->closeAndWait();
    const auto file = readBack(recorder->url());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->codec, "aac");
    EXPECT_EQ(file->sampleRate, 48000);
    EXPECT_EQ(file->channels, 1);
    EXPECT_NEAR(static_cast<double>(file->bitRate), 96000.0, 9600.0);
    EXPECT_EQ(frames(recorder->url()), 96000);
}

TEST_F(MacRecorderTest, ARecorderFreedOpenFinishesItsFile)
{
    auto recorder = MacRecorder::create(services, "Phone");
    ASSERT_TRUE(recorder);
    const fs::path url = recorder->url();
    recorder->write(sineTone(12000));
    recorder.reset();
    EXPECT_EQ(frames(url), 12000);
}

// What the end of the program does with recordings still open: each playable, each keeping
// every block queued before, none taking blocks after.
TEST_F(MacRecorderTest, CloseAllOpenFinishesEveryOpenRecording)
{
    auto first = MacRecorder::create(services, "One");
    auto second = MacRecorder::create(services, "Two");
    auto closed = MacRecorder::create(services, "Three");
    ASSERT_TRUE(first && second && closed);
    first->write(sineTone(24000));
    second->write(sineTone(12000));
    closed->write(sineTone(4800));
    closed->closeAndWait();

    MacRecorder::closeAllOpen();
    EXPECT_EQ(frames(first->url()), 24000);
    EXPECT_EQ(frames(second->url()), 12000);
    EXPECT_EQ(frames(closed->url()), 4800);

    const fs::path url = first->url();
    first->write(sineTone(24000));
    first.reset();
    EXPECT_EQ(frames(url), 24000);
}

TEST_F(MacRecorderTest, FolderIsRecordingsInDocumentsElseInTheTemporaryFolder)
{
    EXPECT_EQ(MacRecorder::folder(folders), recordings());
    EXPECT_TRUE(fs::is_directory(recordings()));

    folders = FixedUserFolders(std::nullopt, root.path() / "tmp");
    EXPECT_EQ(MacRecorder::folder(folders), root.path() / "tmp" / "Recordings");
    EXPECT_TRUE(fs::is_directory(root.path() / "tmp" / "Recordings"));
    auto recorder = MacRecorder::create(services, "Phone");
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->url().parent_path(), root.path() / "tmp" / "Recordings");
}

TEST_F(MacRecorderTest, AFolderThatCannotBeMadeGivesNoRecorder)
{
    std::ofstream(root.path() / "file") << "in the way";
    folders = FixedUserFolders(root.path() / "file", root.path() / "tmp");
    EXPECT_EQ(MacRecorder::folder(folders), root.path() / "file" / "Recordings");
    EXPECT_EQ(MacRecorder::create(services, "Phone"), nullptr);
}
