#include "audio/system_audio_capture.h"

#include "platform/mutex_lock.h"

#include <utility>

namespace quillon {

SystemAudioCapture::SystemAudioCapture(SystemAudioSourceFactory makeStream, Dispatch& dispatch)
    : m_makeStream(std::move(makeStream))
    , m_queue(dispatch.makeSerialQueue("quillon.capture.audio", QueuePriority::userInteractive))
{
}

SystemAudioCapture::~SystemAudioCapture()
{
    std::unique_ptr<SystemAudioSource> stream;
    {
        MutexLock lock(m_mutex);
        m_closing = true;
        stream = std::move(m_stream);
    }
    stream.reset(); // it posts nothing more to the queue
    // Stops already asked for run now; a start that completes meanwhile finds m_closing and
    // lets its stream go at once.
    m_queue->sync([] {});
    m_queue.reset();
}

void SystemAudioCapture::setOnSamples(SamplesHandler handler)
{
    auto shared = handler ? std::make_shared<const SamplesHandler>(std::move(handler)) : nullptr;
    MutexLock lock(m_mutex);
    m_onSamples = std::move(shared);
}

void SystemAudioCapture::setOnStopped(StoppedHandler handler)
{
    auto shared = handler ? std::make_shared<const StoppedHandler>(std::move(handler)) : nullptr;
    MutexLock lock(m_mutex);
    m_onStopped = std::move(shared);
}

void SystemAudioCapture::start(Completion done)
{
    // Two streams must never capture at once: the old one is stopped before the new one starts.
    stop();
    SystemAudioSource::Handlers handlers;
    handlers.onAudio = [this](const CapturedAudio& audio) { audioArrived(audio); };
    handlers.onStopped = [this](const std::string& error) { streamStopped(error); };
    auto stream = m_makeStream(*m_queue, std::move(handlers));
    SystemAudioSource* starting = stream.get();
    auto pending = std::make_shared<std::unique_ptr<SystemAudioSource>>(std::move(stream));
    starting->start([this, pending, done = std::move(done)](std::optional<std::string> error) {
        if (!error)
            store(std::move(*pending));
        pending->reset(); // a stream that failed to start goes
        if (done)
            done(std::move(error));
    });
}

void SystemAudioCapture::stop()
{
    std::unique_ptr<SystemAudioSource> stream;
    {
        MutexLock lock(m_mutex);
        stream = std::move(m_stream);
    }
    if (stream)
        stopLater(std::move(stream));
}

void SystemAudioCapture::store(std::unique_ptr<SystemAudioSource> stream)
{
    std::unique_ptr<SystemAudioSource> replaced;
    {
        MutexLock lock(m_mutex);
        if (m_closing)
            replaced = std::move(stream);
        else
            replaced = std::exchange(m_stream, std::move(stream));
    }
    if (replaced)
        replaced->stop(); // we are on the capture queue already: stop it here
}

void SystemAudioCapture::stopLater(std::unique_ptr<SystemAudioSource> stream)
{
    m_queue->post([stream = std::shared_ptr<SystemAudioSource>(std::move(stream))] { stream->stop(); });
}

void SystemAudioCapture::audioArrived(const CapturedAudio& audio)
{
    auto block = downMix(audio);
    if (!block)
        return;
    std::shared_ptr<const SamplesHandler> handler;
    {
        MutexLock lock(m_mutex);
        handler = m_onSamples;
    }
    if (handler)
        (*handler)(std::move(*block));
}

void SystemAudioCapture::streamStopped(const std::string& error)
{
    std::shared_ptr<const StoppedHandler> handler;
    {
        MutexLock lock(m_mutex);
        handler = m_onStopped;
    }
    if (handler)
        (*handler)(error);
}

} // namespace quillon
