#include "platform/linux/ffmpeg_aac_writer.h"
#include "platform/linux/ffmpeg_audio_file_info.h"
#include "support/temp_folder.h"
#include "support/test_signals.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using quillon::AacFormat;
using quillon::FfmpegAacWriter;
using quillon::FfmpegAudioFileInfo;
using quillon::test::TempFolder;
using quillon::test::fileContents;
using quillon::test::sineTone;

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
            EXPECT_TRUE(writer->append(samples.data() + at, std::min(c.block, samples.size() - at)));
        EXPECT_TRUE(writer->finish());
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
    EXPECT_TRUE(again->finish());
    EXPECT_TRUE(again->finish());
    EXPECT_FALSE(again->append(samples.data(), samples.size()));
    EXPECT_EQ(FfmpegAudioFileInfo().seconds(folder.path() / "twice.m4a"), 0.5);
}

TEST(FfmpegAacWriter, AFileWithoutSamplesFinishes)
{
    TempFolder folder;
    std::error_code error;
    auto writer = FfmpegAacWriter::create(folder.path() / "empty.m4a", AacFormat {}, error);
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->finish());
    EXPECT_TRUE(fs::exists(folder.path() / "empty.m4a"));
}
