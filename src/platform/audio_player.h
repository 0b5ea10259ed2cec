#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace quillon {

// Plays one audio file to the system output. Created, started, asked and stopped on one thread
// (the owner's).
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default; // stops

    // Starts playing from the beginning; false when playback could not start. `ended` runs once,
    // on a thread of the player's, when the file has played out or the output failed; the owner
    // asks isPlaying() on its own thread, as a stop may cross it.
    virtual bool start(std::function<void()> ended) = 0;
    // True from a successful start until the file has played out or stop() ran.
    virtual bool isPlaying() const = 0;
    // Nothing when not playing.
    virtual void stop() = 0;
};

// Opens a file for playing; null when it cannot be opened as audio.
using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>(const std::filesystem::path& file)>;

} // namespace quillon
