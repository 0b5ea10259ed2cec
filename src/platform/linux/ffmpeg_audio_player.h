#pragma once

#include "platform/audio_output.h"
#include "platform/audio_player.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

namespace quillon {

// Plays an audio file through an AudioOutput on the system output. A thread of its own decodes
// the file with libavformat/libavcodec and resamples it with libswresample to float 48 kHz mono
// into a lock-free buffer one second deep; the output's render callback only copies out of that
// buffer, so it never waits for the decoder or the disk. Once everything decoded has been
// rendered the player no longer plays.
class FfmpegAudioPlayer final : public AudioPlayer {
public:
    // An AudioPlayerFactory over `makeOutput`; each output reports configuration changes on
    // `changeQueue` (not owned; the owner's queue, which must outlive the players).
    static AudioPlayerFactory factory(AudioOutputFactory makeOutput, Executor& changeQueue);

    // Null when the file cannot be opened as audio.
    static std::unique_ptr<FfmpegAudioPlayer> open(const std::filesystem::path& file,
                                                   AudioOutputFactory makeOutput, Executor& changeQueue);

    ~FfmpegAudioPlayer() override;
    FfmpegAudioPlayer(const FfmpegAudioPlayer&) = delete;
    FfmpegAudioPlayer& operator=(const FfmpegAudioPlayer&) = delete;

    bool start(std::function<void()> ended) override;
    bool isPlaying() const override;
    void stop() override;

private:
    struct Decoder;  // the FFmpeg state; used by the decoding thread only once it runs
    struct Playback; // what the render and change callbacks share with the player

    FfmpegAudioPlayer(std::unique_ptr<Decoder> decoder, AudioOutputFactory makeOutput, Executor& changeQueue);
    void decode();
    // After the last sample: waits for the output to render it (or to fail), then says so.
    void awaitEnd(const std::function<void()>& ended);

    std::unique_ptr<Decoder> m_decoder;
    AudioOutputFactory m_makeOutput;
    Executor& m_changeQueue;
    std::shared_ptr<Playback> m_playback; // from start() on
    std::thread m_thread;                 // the decoder
    bool m_stopped = false;
};

} // namespace quillon
