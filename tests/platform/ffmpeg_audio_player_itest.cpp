/*
 * Plays AAC files through a Pulse sink and judges the player by what the sink's monitor records. A
 * test writes a tone with toneFile(), opens it with open(), and starts a Recorder before the
 * player so that the beginning is not lost. After playback, playedPart() cuts the recording down
 * to the steady tone, whose strength is then measured at the expected pitch. Two tests need no
 * recording: one stops early, the other opens files that hold no audio.
 */
#include "platform/linux/ffmpeg_aac_writer.h"
#include "platform/linux/ffmpeg_audio_player.h"
#include "platform/linux/pulse_audio_output.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/pulse_test_tools.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

namespace quillon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr double kToneHz = 440;
constexpr float kAmplitude = 0.3f;

class FfmpegAudioPlayerItest : public test::SharedPulseTest {
protected:
    // An AAC file of a sine on every channel, written the way recordings are.
    fs::path toneFile(const std::string& name, double seconds, AacFormat format = { 48000, 1, 96000 })
    {
        // The samples are interleaved and append() is given their number, not the number of
        // frames: one second of stereo at 44100 is 88200. finish() comes before the path is
        // returned, because the callers open the file straight away.
        const fs::path path = folder.path() / name;
        std::error_code error;
        auto writer = FfmpegAacWriter::create(path, format, error);
        EXPECT_TRUE(writer) << error.message();
        const size_t frames = static_cast<size_t>(seconds * format.sampleRate);
        std::vector<float> samples;
        for (size_t i = 0; i < frames; ++i)
            for (int channel = 0; channel < format.channels; ++channel)
                samples.push_back(kAmplitude * float(std::sin(2 * std::numbers::pi * kToneHz * double(i) / format.sampleRate)));
        writer->append(samples.data(), samples.size());
        writer->finish();
        return path;
    }

    std::unique_ptr<FfmpegAudioPlayer> open(const fs::path& file)
    {
        return FfmpegAudioPlayer::open(file, PulseAudioOutput::factory(pulse), changes);
    }

    // The monitor's left channel where it is loud, without 100 ms at each end.
    static std::vector<float> playedPart(const std::vector<float>& recording)
    {
        const std::vector<float> mono = test::channel(recording, 2, 0);
        // A sine falls below this level around each zero crossing, so only the outermost loud
        // samples count as the ends of the tone.
        const auto loud = [](float sample) { return std::abs(sample) > 0.05f; };
        const auto first = std::find_if(mono.begin(), mono.end(), loud);
        // base() of the reverse iterator is one past the last loud sample, which makes first and
        // last a half-open range. In a silent recording first is the end and last the beginning,
        // so the difference is not positive and the result is empty.
        const auto last = std::find_if(mono.rbegin(), mono.rend(), loud).base();
        if (last - first < 4800)
            return {};
        return std::vector<float>(first + 4800, last - 4800);
    }

    // Members are destroyed in reverse order: the context first, then the queue, and the folder
    // with its files last. The players are locals of the tests, so they are gone before the
    // context and the queue they were opened with.
    test::TempFolder folder;
    ThreadSerialQueue changes { "main", QueuePriority::userInteractive };
    PulseContext pulse;
};

TEST_F(FfmpegAudioPlayerItest, PlaysTheFileToTheEndAndThenNoLonger)
{
    const fs::path file = toneFile("tone.m4a", 1.0);
    auto player = open(file);
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->isPlaying());

    test::Recorder monitor(sink + ".monitor");
    const auto started = std::chrono::steady_clock::now();
    // Said once, from the player's thread, when it no longer plays.
    std::atomic<int> ends { 0 };
    // It starts as true, so the check below passes only if the callback has really stored false.
    // The callback stores it before it counts the end, so the value is settled once ends reads 1.
    std::atomic<bool> playingAtEnd { true };
    ASSERT_TRUE(player->start([&] {
        playingAtEnd = player->isPlaying();
        ++ends;
    }));
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(test::eventually([&] { return ends.load() == 1; }, 5s));
    EXPECT_FALSE(playingAtEnd);
    const auto played = std::chrono::steady_clock::now() - started;
    std::this_thread::sleep_for(200ms); // the server's buffer reaches the monitor
    const auto part = playedPart(monitor.finish());

    // The file lasts 1 s. Ending much sooner would mean that the player reported the end of
    // decoding rather than of playing.
    EXPECT_GE(played, 950ms);
    EXPECT_LT(played, 2s);
    // A whole second is 48000 samples, of which playedPart() drops 9600, so about 38400 are
    // expected and the limit leaves room for gaps.
    ASSERT_GE(part.size(), 24000u) << "less than half a second of the tone reached the sink";
    const std::vector<float> unbroken = test::longestUnbroken(part);
    ASSERT_GE(unbroken.size(), 12000u) << "the tone never played a quarter of a second unbroken";
    const std::vector<float> window(unbroken.begin(), unbroken.begin() + 12000); // 110 whole cycles
    EXPECT_NEAR(test::toneAmplitude(window, kToneHz), kAmplitude, 0.03);
    player->stop(); // after the end: nothing left to do
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(FfmpegAudioPlayerItest, OtherRatesAndChannelsAreResampledToTheSamePitch)
{
    auto player = open(toneFile("stereo.m4a", 1.0, { 44100, 2, 128000 }));
    ASSERT_TRUE(player);
    test::Recorder monitor(sink + ".monitor");
    // No end callback is given here, so the test polls isPlaying() instead.
    ASSERT_TRUE(player->start({}));
    ASSERT_TRUE(test::eventually([&] { return !player->isPlaying(); }, 5s));
    std::this_thread::sleep_for(200ms);
    const auto part = playedPart(monitor.finish());
    ASSERT_GE(part.size(), 24000u);
    // Half a second holds 220 cycles of 440 Hz but only about 202 of 404.25 Hz, far enough apart
    // for the two amplitudes to tell the pitches from each other.
    const std::vector<float> window(part.begin(), part.begin() + 24000);
    // Played at the file's own rate the tone would sound at 404 Hz.
    EXPECT_GT(test::toneAmplitude(window, kToneHz), 5 * test::toneAmplitude(window, kToneHz * 44100 / 48000));
}

TEST_F(FfmpegAudioPlayerItest, StopEndsPlaybackAtOnce)
{
    auto player = open(toneFile("long.m4a", 5.0));
    ASSERT_TRUE(player);
    std::atomic<int> ends { 0 };
    ASSERT_TRUE(player->start([&] { ++ends; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(player->isPlaying());
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    player.reset(); // and goes without waiting for the rest of the file
    // Read after the player is destroyed, so a callback made during its destruction would be
    // counted as well.
    EXPECT_EQ(ends.load(), 0) << "a stop is no end of the file";
}

TEST_F(FfmpegAudioPlayerItest, FilesThatAreNoAudioDoNotOpen)
{
    std::ofstream(folder.path() / "text.m4a") << "not audio at all";
    // A file that cannot be played gives a null player rather than an exception.
    EXPECT_FALSE(open(folder.path() / "text.m4a"));
    EXPECT_FALSE(open(folder.path() / "missing.m4a"));
}

} // namespace
} // namespace quillon
