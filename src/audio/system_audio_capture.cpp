#include "audio/system_audio_capture.h"

#include "platform/mutex_lock.h"

#include <algorithm>
#include <utility>

namespace quillon {

namespace {

// One mono block from a captured block; nothing when the block carries no usable audio.
std::optional<std::vector<float>> downMix(const CapturedAudio& audio)
{
    if (audio.frameCount == 0 || audio.buffers.empty())
        return std::nullopt;
    const CapturedAudio::Buffer& first = audio.buffers[0];
    if (audio.buffers.size() == 1) {
        // Interleaved: the mean of each frame's channels.
        const size_t channels = first.channels == 0 ? 1 : first.channels;
        if (first.data == nullptr)
            return std::nullopt;
        if (first.values < channels)
            return std::vector<float>();
        const size_t frames = first.values / channels;
        if (channels == 1)
            return std::vector<float>(first.data, first.data + frames);
        std::vector<float> mono(frames);
        for (size_t i = 0; i < frames; ++i) {
            const float* frame = first.data + i * channels;
            float sum = 0.0f;
            for (size_t c = 0; c < channels; ++c)
                sum += frame[c];
            mono[i] = sum / static_cast<float>(channels);
        }
        return mono;
    }
    // One buffer per channel: the first two, averaged; further channels are left out.
    const CapturedAudio::Buffer& second = audio.buffers[1];
    if (first.data == nullptr || second.data == nullptr)
        return std::nullopt;
    // Never read past the shorter of the two.
    const size_t frames = std::min(first.values, second.values);
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i)
        mono[i] = (first.data[i] + second.data[i]) * 0.5f;
    return mono;
}

} // namespace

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
