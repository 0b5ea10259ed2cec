/*
 * Measures audio files through seconds() and checks which inputs give no length at all. The WAV
 * files are built field by field, so the right length is known exactly. Every test works in a
 * TempFolder of its own, and the last one passes a name that looks like a URL instead of a path.
 */
#include "platform/linux/ffmpeg_audio_file_info.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <unistd.h>
#include <fstream>

namespace fs = std::filesystem;
using quillon::FfmpegAudioFileInfo;
using quillon::test::TempFolder;

namespace {

// A 16-bit PCM WAV file of `frames` silent frames.
void writeWav(const fs::path& path, uint32_t rate, uint16_t channels, uint32_t frames)
{
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = frames * channels * 2;
    out << "RIFF";
    // The RIFF size leaves out the first 8 bytes of the file: 4 for WAVE, 24 for the fmt chunk and
    // 8 for the data header make 36, then come the samples.
    put32(36 + bytes);
    out << "WAVEfmt ";
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * channels * 2);
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    out << "data";
    put32(bytes);
    out << std::string(bytes, '\0');
}

} // namespace

TEST(FfmpegAudioFileInfo, SecondsAreFramesOverTheFilesOwnRate)
{
    TempFolder folder;
    writeWav(folder.path() / "a.wav", 44100, 2, 66150);
    // 66150 / 44100 is exactly 1.5, while an assumed rate of 48000 would give about 1.378. A
    // missing result turns into -1 and fails too.
    EXPECT_DOUBLE_EQ(FfmpegAudioFileInfo().seconds(folder.path() / "a.wav").value_or(-1), 1.5);
}

TEST(FfmpegAudioFileInfo, NoneForWhatIsNotAudio)
{
    TempFolder folder;
    // The stream is a temporary that closes at the end of its statement, so the text is in the
    // file before seconds() looks.
    std::ofstream(folder.path() / "notes.m4a") << "not audio at all";
    std::ofstream(folder.path() / "empty.m4a");
    const FfmpegAudioFileInfo info;
    EXPECT_EQ(info.seconds(folder.path() / "notes.m4a"), std::nullopt);
    EXPECT_EQ(info.seconds(folder.path() / "empty.m4a"), std::nullopt);
    EXPECT_EQ(info.seconds(folder.path() / "missing.m4a"), std::nullopt);
    EXPECT_EQ(info.seconds(folder.path()), std::nullopt);
}

TEST(FfmpegAudioFileInfo, ANameIsAFileNeverAProtocol)
{
    TempFolder folder;
    // The file is valid audio, so a missing length below can only come from how the name is taken.
    writeWav(folder.path() / "a.wav", 48000, 1, 48000);
    const int fd = ::open((folder.path() / "a.wav").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // As a URL this name would read the audio behind the descriptor opened above.
    EXPECT_EQ(FfmpegAudioFileInfo().seconds("pipe:" + std::to_string(fd)), std::nullopt);
    ::close(fd);
}
