#pragma once

#include "platform/captured_audio.h"
#include "platform/executor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillon {

// One capture stream of what the desktop plays to its default output, as float 48 kHz stereo,
// leaving out this program's own playback. Every handler and the start completion run on the
// delivery queue given at creation, one at a time and in order.
class SystemAudioSource {
public:
    struct Handlers {
        // Each captured block.
        std::function<void(const CapturedAudio& audio)> onAudio;
        // The platform ended the running capture (the sound server went away).
        std::function<void(const std::string& error)> onStopped;
    };
    // nullopt once the capture runs, otherwise a description of why it could not start.
    using Completion = std::function<void(std::optional<std::string> error)>;

    virtual ~SystemAudioSource() = default; // stops

    // Starts capturing; `done` is called once, unless stop() comes first.
    virtual void start(Completion done) = 0;

    // Ends the capture. Nothing new reaches the delivery queue once it returns; what is already
    // queued still runs.
    virtual void stop() = 0;
};

// Makes a stream that delivers on `queue` (not owned; it must outlive the stream).
using SystemAudioSourceFactory = std::function<std::unique_ptr<SystemAudioSource>(
    Executor& queue, SystemAudioSource::Handlers handlers)>;

} // namespace quillon
