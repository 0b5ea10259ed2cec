/*
 * Each source made by the factory shares a Stream record with the fake, which keeps it after the
 * source is destroyed so the test can still inspect it. Starts, blocks and errors all go through
 * post(), which puts them on the stream's own queue unless it has stopped. The fake must outlive
 * its factory and sources, which refer back to it.
 */
#include "support/fake_system_audio_source.h"

#include <utility>

namespace quillon::test {

class FakeSystemAudio::Source final : public SystemAudioSource {
public:
    Source(FakeSystemAudio& fake, size_t index) : m_fake(fake), m_index(index), m_stream(fake.m_streams[index]) {}
    // Going away marks the stream stopped but adds no "stop" event and no stop call, so a test can
    // tell it from an explicit stop().
    ~Source() override
    {
        m_stream->stopped = true;
        m_stream->destroyed = true;
    }

    void start(Completion done) override
    {
        m_stream->pendingStart = std::move(done);
        if (m_fake.completeAtOnce)
            m_fake.completeStart(m_index, m_fake.startError);
    }

    void stop() override
    {
        ++m_stream->stopCalls;
        // Repeated stops are all counted, but only the first is logged as an event.
        if (!m_stream->stopped)
            m_fake.m_events.push_back("stop " + std::to_string(m_index));
        m_stream->stopped = true;
    }

private:
    FakeSystemAudio& m_fake;
    const size_t m_index;
    const std::shared_ptr<Stream> m_stream;
};

FakeSystemAudio::FakeSystemAudio() = default;

FakeSystemAudio::~FakeSystemAudio()
{
    // A start never completed holds its own stream: let both go.
    for (const auto& stream : m_streams)
        stream->pendingStart = nullptr;
}

SystemAudioSourceFactory FakeSystemAudio::factory()
{
    return [this](Executor& queue, SystemAudioSource::Handlers handlers) -> std::unique_ptr<SystemAudioSource> {
        auto stream = std::make_shared<Stream>();
        stream->queue = &queue;
        stream->handlers = std::move(handlers);
        m_streams.push_back(stream);
        return std::make_unique<Source>(*this, m_streams.size() - 1);
    };
}

void FakeSystemAudio::completeStart(size_t index, std::optional<std::string> error)
{
    // Taking the completion out leaves none pending, so each start is completed once.
    SystemAudioSource::Completion done = std::exchange(m_streams.at(index)->pendingStart, nullptr);
    post(index, [this, index, done = std::move(done), error] {
        if (!error) {
            m_streams[index]->running = true;
            m_events.push_back("running " + std::to_string(index));
        }
        done(error);
    });
}

void FakeSystemAudio::deliver(size_t index, size_t frameCount, std::vector<ScriptedBuffer> buffers)
{
    post(index, [stream = m_streams.at(index), frameCount, buffers = std::move(buffers)] {
        // The views point into the buffers this task owns, so the samples last only until the task
        // is destroyed. A buffer without data gives a null pointer with its size unchanged.
        std::vector<CapturedAudio::Buffer> views;
        for (const ScriptedBuffer& buffer : buffers)
            views.push_back({ buffer.channels, buffer.hasData ? buffer.samples.data() : nullptr, buffer.samples.size() });
        stream->handlers.onAudio(CapturedAudio { frameCount, views });
    });
}

void FakeSystemAudio::fail(size_t index, std::string error)
{
    post(index, [stream = m_streams.at(index), error = std::move(error)] { stream->handlers.onStopped(error); });
}

void FakeSystemAudio::post(size_t index, Task task)
{
    const auto& stream = m_streams.at(index);
    // Checked when posting, not when running: a task queued before the stop still runs. An unknown
    // index has already thrown in at().
    if (!stream->stopped)
        stream->queue->post(std::move(task));
}

} // namespace quillon::test
