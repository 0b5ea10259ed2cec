#include "platform/linux/pulse_mic_source.h"

#include <vector>

namespace quillon {

namespace {

constexpr pa_sample_spec kFormat { PA_SAMPLE_FLOAT32NE, 48000, 1 };
constexpr uint32_t kFragmentFrames = 480;

} // namespace

PulseMicSource::PulseMicSource(PulseContext& context)
    : m_context(context)
    , m_delivery("quillon.mic", QueuePriority::userInteractive)
{
}

PulseMicSource::~PulseMicSource()
{
    stop();
}

bool PulseMicSource::start(BlockHandler onBlock)
{
    {
        PulseContext::Lock lock(m_context);
        if (m_stream != nullptr)
            return true;
    }
    if (m_context.connect())
        return false;
    m_onBlock = std::move(onBlock);
    PulseContext::Lock lock(m_context);
    auto stream = std::make_unique<PulseStream>(m_context, "Quillon microphone", kFormat);
    if (stream->get() == nullptr)
        return false;
    pa_stream_set_read_callback(stream->get(), readCallback, this);
    if (!stream->connectRecord(nullptr, kFragmentFrames) || !stream->waitReady())
        return false;
    m_stream = std::move(stream);
    return true;
}

void PulseMicSource::stop()
{
    {
        PulseContext::Lock lock(m_context);
        if (m_stream == nullptr)
            return;
        m_stream.reset();
    }
    ++m_generation;
    if (!m_delivery.isCurrent())
        m_delivery.sync([] {}); // a block being handed over finishes first
}

void PulseMicSource::readCallback(pa_stream* stream, size_t, void* data)
{
    auto* self = static_cast<PulseMicSource*>(data);
    PulseStream::readFloats(stream, [self](const float* samples, size_t count) {
        std::vector<float> block = samples != nullptr ? std::vector<float>(samples, samples + count)
                                                      : std::vector<float>(count, 0.0f);
        self->m_delivery.post([self, generation = self->m_generation.load(), block = std::move(block)]() mutable {
            if (generation == self->m_generation.load())
                self->m_onBlock(std::move(block));
        });
    });
}

} // namespace quillon
