#include "platform/linux/ffmpeg_aac_writer.h"
#include "platform/linux/ffmpeg_audio_file_info.h"
#include "support/aac_read_back.h"
#include "support/temp_folder.h"
#include "support/test_services.h"
#include "support/test_signals.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quillon::AacFormat;
using quillon::FfmpegAacWriter;
using quillon::FfmpegAudioFileInfo;
using quillon::test::TempFolder;
using quillon::test::fileContents;
using quillon::test::readBack;
using quillon::test::sineTone;

namespace {

constexpr size_t kBlock = 480; // 10 ms, as the mixer hands blocks over

// Runs `body` in a forked child, so that what it does to its process (a file size limit, a
// mount namespace, a SIGKILL) leaves the test program alone. The child's report travels back
// through a pipe; none when the child sent none. `whileRunning` gets the child's pid once the
// report is in, for a test that ends the child itself.
template <typename Report>
std::optional<Report> inChild(const std::function<Report()>& body, const std::function<void(pid_t)>& whileRunning = {})
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const Report report = body();
        [[maybe_unused]] const ssize_t sent = ::write(fds[1], &report, sizeof report);
        if (!whileRunning)
            ::_exit(0);
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    Report report {};
    const bool received = child > 0 && ::read(fds[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    ::close(fds[0]);
    if (child > 0) {
        if (whileRunning)
            whileRunning(child);
        ::waitpid(child, nullptr, 0);
    }
    return received ? std::optional<Report>(report) : std::nullopt;
}

// Writes a 440 Hz tone in 10 ms blocks until `limit` samples or the first failure; how many
// samples the writer took, and the error it stopped on.
struct Written {
    size_t samples = 0;
    std::error_code error;
};
Written writeTone(quillon::AacWriter& writer, size_t limit)
{
    const std::vector<float> tone = sineTone(limit);
    Written written;
    for (; written.samples < limit; written.samples += kBlock) {
        if ((written.error = writer.append(tone.data() + written.samples, kBlock)))
            break;
    }
    return written;
}

// The length ffprobe reads, where it is installed; none without it.
std::optional<double> ffprobeSeconds(const fs::path& file)
{
    if (std::system("command -v ffprobe >/dev/null 2>&1") != 0)
        return std::nullopt;
    const std::string command = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1)
        seconds = -1;
    return ::pclose(pipe) == 0 ? seconds : -1;
}

// A file cut short plays what reached the disk: whole fragments of about a second, so at most
// the second being gathered (and a frame in the encoder) is missing. Read back three ways: the
// app's own length, a decode of every sample, and ffprobe where it is installed.
void playsUpToItsLastSecond(const fs::path& file, size_t samplesWritten)
{
    const double written = static_cast<double>(samplesWritten) / 48000.0;
    const std::optional<double> seconds = FfmpegAudioFileInfo().seconds(file);
    ASSERT_TRUE(seconds.has_value()) << "the file does not open as audio";
    EXPECT_GT(*seconds, written - 1.1);
    EXPECT_LE(*seconds, written);
    const auto decoded = readBack(file);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_GE(decoded->samples.size(), static_cast<size_t>(*seconds * 48000));
    // The tone, not silence: the second half of what was decoded is as loud as it was written.
    const std::span<const float> played(decoded->samples);
    EXPECT_NEAR(quillon::signal::rms(played.subspan(played.size() / 2, played.size() / 4)), 0.5 / std::sqrt(2.0), 0.05);
    if (const auto probed = ffprobeSeconds(file)) {
        // It counts the encoder's priming (1024 samples), which the edit list skips.
        EXPECT_NEAR(*probed, *seconds + 1024.0 / 48000, 0.01);
    }
}

} // namespace

// The length read back counts exactly the samples handed in: no priming, no padding of the last
// frame, whatever the blocks look like and wherever the frame boundaries fall.
TEST(FfmpegAacWriter, FileLengthIsTheSampleCountWritten)
{
    struct Case {
        size_t total;
        size_t block;
    };
    const Case cases[] = {
        { 1, 1 },           // shorter than one encoder frame
        { 1000, 1000 },
        { 1024, 1024 },     // exactly one frame
        { 1025, 1025 },
        { 48000, 480 },     // one second of 10 ms packets
        { 100000, 100000 }, // many frames in one block
        { 100003, 997 },    // blocks straddling frame boundaries
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " in blocks of " << c.block);
        const fs::path path = folder.path() / (std::to_string(c.total) + ".m4a");
        std::error_code error;
        auto writer = FfmpegAacWriter::create(path, AacFormat {}, error);
        ASSERT_TRUE(writer) << error.message();
        const std::vector<float> samples = sineTone(c.total);
        for (size_t at = 0; at < samples.size(); at += c.block)
            EXPECT_EQ(writer->append(samples.data() + at, std::min(c.block, samples.size() - at)), std::error_code());
        EXPECT_EQ(writer->finish(), std::error_code());
        const auto seconds = FfmpegAudioFileInfo().seconds(path);
        ASSERT_TRUE(seconds);
        EXPECT_NEAR(*seconds * 48000.0, static_cast<double>(c.total), 0.01);
    }
}

TEST(FfmpegAacWriter, NeverReplacesAnExistingFile)
{
    TempFolder folder;
    const fs::path path = folder.path() / "taken.m4a";
    std::ofstream(path) << "someone else's";
    std::error_code error;
    EXPECT_FALSE(FfmpegAacWriter::create(path, AacFormat {}, error));
    EXPECT_EQ(error, std::errc::file_exists);
    EXPECT_EQ(fileContents(path), "someone else's");
}

TEST(FfmpegAacWriter, FailureToCreateReportsAnErrorAndLeavesNoFile)
{
    TempFolder folder;
    const fs::path path = folder.path() / "missing" / "a.m4a";
    std::error_code error;
    EXPECT_FALSE(FfmpegAacWriter::create(path, AacFormat {}, error));
    EXPECT_TRUE(error);
    EXPECT_NE(error, std::errc::file_exists);

    // A format the encoder refuses fails before any file is made.
    const fs::path refused = folder.path() / "refused.m4a";
    EXPECT_FALSE(FfmpegAacWriter::create(refused, AacFormat { 48000, 0, 96000 }, error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(fs::exists(refused));
}

TEST(FfmpegAacWriter, DestroyingWithoutFinishCompletesTheFileAndFinishIsOnce)
{
    TempFolder folder;
    const fs::path path = folder.path() / "dropped.m4a";
    std::error_code error;
    auto writer = FfmpegAacWriter::create(path, AacFormat {}, error);
    ASSERT_TRUE(writer);
    const std::vector<float> samples = sineTone(24000);
    writer->append(samples.data(), samples.size());
    writer.reset();
    EXPECT_EQ(FfmpegAudioFileInfo().seconds(path), 0.5);

    auto again = FfmpegAacWriter::create(folder.path() / "twice.m4a", AacFormat {}, error);
    ASSERT_TRUE(again);
    again->append(samples.data(), samples.size());
    EXPECT_EQ(again->finish(), std::error_code());
    EXPECT_EQ(again->finish(), std::error_code());
    EXPECT_EQ(again->append(samples.data(), samples.size()), std::errc::bad_file_descriptor);
    EXPECT_EQ(FfmpegAudioFileInfo().seconds(folder.path() / "twice.m4a"), 0.5);
}

// A file given no samples would not play (no length, nothing to decode): it goes, whether it is
// finished or dropped, and a finish still reports success.
TEST(FfmpegAacWriter, AFileGivenNoSamplesIsRemoved)
{
    TempFolder folder;
    std::error_code error;
    auto finished = FfmpegAacWriter::create(folder.path() / "finished.m4a", AacFormat {}, error);
    auto dropped = FfmpegAacWriter::create(folder.path() / "dropped.m4a", AacFormat {}, error);
    ASSERT_TRUE(finished && dropped);
    EXPECT_EQ(finished->append(nullptr, 0), std::error_code());
    EXPECT_EQ(finished->finish(), std::error_code());
    EXPECT_EQ(finished->finish(), std::error_code());
    dropped.reset();
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

namespace {

// What a child that wrote a tone until its writes failed reports.
struct FailedWrite {
    bool ready = false;  // the failure could be arranged; else `why` says why not
    char why[200] = {};
    size_t samples = 0;  // samples the writer took before the failure
    int error = 0;       // of the append that failed
    int laterAppend = 0; // of an append after it
    int laterFinish = 0; // of finish() after it
    bool left = false;   // the file is still there once the writer is gone
};

// In a child: `limit` makes writes in the folder "scratch" of `folder` fail past a point ("" or
// why it could not); then a tone is written there until an append fails, and the file is copied
// to "kept.m4a" of `folder` for the test to read.
std::optional<FailedWrite> writeUntilItFails(const fs::path& folder, const std::function<std::string(const fs::path&)>& limit)
{
    const fs::path scratch = folder / "scratch";
    fs::create_directory(scratch);
    return inChild<FailedWrite>([&] {
        FailedWrite report;
        if (const std::string why = limit(scratch); !why.empty()) {
            std::snprintf(report.why, sizeof report.why, "%s", why.c_str());
            return report;
        }
        report.ready = true;
        std::error_code error;
        const fs::path path = scratch / "full.m4a";
        auto writer = FfmpegAacWriter::create(path, AacFormat {}, error);
        if (!writer) {
            report.error = error.value();
            return report;
        }
        const Written written = writeTone(*writer, 60 * 48000);
        report.samples = written.samples;
        report.error = written.error.value();
        report.laterAppend = writer->append(sineTone(kBlock).data(), kBlock).value();
        report.laterFinish = writer->finish().value();
        writer.reset();
        report.left = fs::exists(path);
        fs::copy_file(path, folder / "kept.m4a", error);
        return report;
    });
}

// The append that meets the failure reports it; the file keeps every whole second before and
// is closed, and later calls report the same error.
void endedWhereItStillPlays(const FailedWrite& report, int expected, const fs::path& kept)
{
    EXPECT_EQ(report.error, expected) << std::strerror(report.error);
    EXPECT_EQ(report.laterAppend, expected);
    EXPECT_EQ(report.laterFinish, expected);
    EXPECT_GT(report.samples, 3u * 48000) << "the limit left too little to play";
    EXPECT_TRUE(report.left);
    playsUpToItsLastSecond(kept, report.samples);
}

// In the child: `scratch` becomes a tmpfs of `size` in a mount namespace of the child's own
// (which takes root, as CI has); "" or why not.
std::string mountTmpfs(const fs::path& scratch, const char* size)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("no mount namespace of its own (needs root): ") + std::strerror(errno);
    // Private, so that the tmpfs stays in the child's namespace and goes with it.
    const std::string options = std::string("size=") + size;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", scratch.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return "";
}

// In the child: writes past the file size limit fail with EFBIG instead of ending the process.
std::string limitFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit { bytes, bytes };
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : std::strerror(errno);
}

} // namespace

// The recordings folder fills up: a tmpfs of 256 KiB.
TEST(FfmpegAacWriter, AFullDiskEndsTheFileWhereItStillPlays)
{
    TempFolder folder;
    const auto report = writeUntilItFails(folder.path(), [](const fs::path& scratch) { return mountTmpfs(scratch, "256k"); });
    ASSERT_TRUE(report.has_value()) << "the child reported nothing";
    if (!report->ready) {
        if (quillon::test::runningInCi())
            FAIL() << report->why;
        GTEST_SKIP() << report->why;
    }
    endedWhereItStillPlays(*report, ENOSPC, folder.path() / "kept.m4a");
}

// Any other write error ends the file the same way: here the file size limit of the process.
TEST(FfmpegAacWriter, AFileSizeLimitEndsTheFileWhereItStillPlays)
{
    TempFolder folder;
    const auto report = writeUntilItFails(folder.path(), [](const fs::path&) { return limitFileSize(64 * 1024); });
    ASSERT_TRUE(report.has_value()) << "the child reported nothing";
    ASSERT_TRUE(report->ready) << report->why;
    endedWhereItStillPlays(*report, EFBIG, folder.path() / "kept.m4a");
}

// A file whose first second never reached the disk would stay empty and not play: the write
// that fails removes it.
TEST(FfmpegAacWriter, AFileThatFailsBeforeItsFirstSecondIsRemoved)
{
    struct Case {
        const char* what;
        std::function<std::string(const fs::path&)> limit;
        int error;
    };
    const Case cases[] = {
        { "the folder is full before the recording starts",
          [](const fs::path& scratch) {
              std::string why = mountTmpfs(scratch, "64k");
              std::ofstream filler(scratch / "filler", std::ios::binary);
              const std::string block(4096, 'x');
              while (why.empty() && filler.write(block.data(), static_cast<std::streamsize>(block.size())))
                  filler.flush();
              return why;
          },
          ENOSPC },
        { "a file size limit below one fragment", [](const fs::path&) { return limitFileSize(1024); }, EFBIG },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const auto report = writeUntilItFails(folder.path(), c.limit);
        ASSERT_TRUE(report.has_value()) << "the child reported nothing";
        if (!report->ready) {
            if (quillon::test::runningInCi())
                ADD_FAILURE() << report->why;
            continue;
        }
        EXPECT_EQ(report->error, c.error) << std::strerror(report->error);
        EXPECT_LT(report->samples, 2u * 48000);
        EXPECT_EQ(report->laterFinish, c.error);
        EXPECT_FALSE(report->left);
    }
}
// A recording process killed outright (no finish, no trailer) leaves a file that plays every
// whole second it wrote.
TEST(FfmpegAacWriter, AFileCutShortByACrashPlaysItsWrittenSeconds)
{
    TempFolder folder;
    const fs::path path = folder.path() / "crash.m4a";
    const auto written = inChild<size_t>(
        [&] {
            std::error_code error;
            auto writer = FfmpegAacWriter::create(path, AacFormat {}, error);
            return writer ? writeTone(*writer, 3 * 48000 + 24000).samples : 0; // 3.5 s
        },
        [](pid_t child) { ::kill(child, SIGKILL); });
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ(*written, 3u * 48000 + 24000);
    playsUpToItsLastSecond(path, *written);
}
