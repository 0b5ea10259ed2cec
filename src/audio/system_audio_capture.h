#pragma once

#include "platform/dispatch.h"
#include "platform/mutex.h"
#include "platform/serial_queue.h"
#include "platform/system_audio_source.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// Everything the desktop plays, except our own playback, as blocks of float 48 kHz mono.
// Blocks, the end of the capture and the start completion all arrive on the serial queue
// "quillon.capture.audio", one at a time and in order. start and stop run on the owner's thread.
class SystemAudioCapture {
public:
    using SamplesHandler = std::function<void(std::vector<float> samples)>;
    using StoppedHandler = std::function<void(std::optional<std::string> error)>;
    using Completion = std::function<void(std::optional<std::string> error)>;

    SystemAudioCapture(SystemAudioSourceFactory makeStream, Dispatch& dispatch);
    ~SystemAudioCapture(); // stops every stream it made

    // May be replaced at any time, also while blocks arrive.
    void setOnSamples(SamplesHandler handler);
    // Told when the platform ends the running capture; changes nothing here.
    void setOnStopped(StoppedHandler handler);

    // Starts a capture stream. `done` gets nullopt once it runs (it is then the stored stream),
    // or the platform's error (nothing is stored). A stream stored before is stopped first, and
    // one stored by an earlier start that completes later is stopped when this one is stored.
    void start(Completion done);

    // Takes the stored stream at once and stops it in a task of its own on the capture queue.
    // Nothing without a stream.
    void stop();

private:
    void audioArrived(const CapturedAudio& audio);
    void streamStopped(const std::string& error);
    void store(std::unique_ptr<SystemAudioSource> stream);
    void stopLater(std::unique_ptr<SystemAudioSource> stream);

    const SystemAudioSourceFactory m_makeStream;
    Mutex m_mutex;
    std::shared_ptr<const SamplesHandler> m_onSamples GUARDED_BY(m_mutex);
    std::shared_ptr<const StoppedHandler> m_onStopped GUARDED_BY(m_mutex);
    std::unique_ptr<SystemAudioSource> m_stream GUARDED_BY(m_mutex);
    bool m_closing GUARDED_BY(m_mutex) = false;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace quillon
