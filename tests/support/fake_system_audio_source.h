#pragma once

#include "platform/system_audio_source.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

// One buffer of a scripted block. Without data the buffer still claims samples.size() values.
struct ScriptedBuffer {
    uint32_t channels = 0;
    std::vector<float> samples;
    bool hasData = true;
};

// Scripted system-audio streams. The capture makes its streams through factory(); the test
// completes their starts, feeds them blocks and ends them. Like the real source, a stream posts
// all it reports (completion, blocks, stop) to the queue it was made with, and posts nothing
// once stopped.
class FakeSystemAudio {
public:
    struct Stream {
        Executor* queue = nullptr;
        SystemAudioSource::Handlers handlers;
        SystemAudioSource::Completion pendingStart; // a start the test has yet to complete
        bool running = false;                       // its start completed without error
        int stopCalls = 0;
        bool stopped = false; // by stop() or by going away
        bool destroyed = false;
    };

    FakeSystemAudio();
    ~FakeSystemAudio();
    FakeSystemAudio(const FakeSystemAudio&) = delete;
    FakeSystemAudio& operator=(const FakeSystemAudio&) = delete;

    SystemAudioSourceFactory factory();

    // How new streams start: at once (posted) with `startError`, or when completeStart says so.
    bool completeAtOnce = true;
    std::optional<std::string> startError;

    // Streams in the order they were made.
    const std::vector<std::shared_ptr<Stream>>& streams() const { return m_streams; }
    // What happened, in order: "running <n>", "stop <n>".
    const std::vector<std::string>& events() const { return m_events; }

    void completeStart(size_t stream, std::optional<std::string> error = std::nullopt);
    void deliver(size_t stream, size_t frameCount, std::vector<ScriptedBuffer> buffers);
    // The platform ends the stream with an error.
    void fail(size_t stream, std::string error);

private:
    class Source;
    void post(size_t stream, Task task);

    std::vector<std::shared_ptr<Stream>> m_streams;
    std::vector<std::string> m_events;
};

} // namespace quillon::test
