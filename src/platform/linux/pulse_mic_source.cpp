/*
 * Records the default source and delivers it as down-mixed float blocks. start() learns the
 * source's channel map and opens a record stream with it; readCallback() then mixes on the pulse
 * thread and posts each block to m_delivery, so the handler runs without the loop lock. stop()
 * closes the stream before it retires the queued blocks through m_generation.
 */
#include "platform/linux/pulse_mic_source.h"

#include "platform/captured_audio.h"

#include <vector>

namespace quillon {

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFragmentFrames = 480;

// The channel map of the default source; nothing when there is none (or no answer). With the
// lock.
std::optional<pa_channel_map> defaultSourceChannels(PulseContext& context)
{
    std::optional<pa_channel_map> channels;
    const bool answered = context.finish(pa_context_get_source_info_by_name(
        context.context(), "@DEFAULT_SOURCE@",
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            if (eol == 0 && info != nullptr)
                *static_cast<std::optional<pa_channel_map>*>(data) = info->channel_map;
        },
        &channels));
    return answered ? channels : std::nullopt;
}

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
    // connect() must be entered without the lock, hence the separate scope above; a value here is
    // an error text.
    if (m_context.connect())
        return false;
    m_onBlock = std::move(onBlock);
    PulseContext::Lock lock(m_context);
    const std::optional<pa_channel_map> channels = defaultSourceChannels(m_context);
    if (!channels || !pa_channel_map_valid(&*channels))
        return false;
    const pa_sample_spec format { PA_SAMPLE_FLOAT32NE, kRate, channels->channels };
    auto stream = std::make_unique<PulseStream>(m_context, "Quillon microphone", format, &*channels);
    if (stream->get() == nullptr)
        return false;
    pa_stream_set_read_callback(stream->get(), readCallback, this);
    if (!stream->connectRecord(nullptr, kFragmentFrames) || !stream->waitReady())
        return false;
    // Kept only once it is ready, so a failed start() leaves m_stream null and can be tried again.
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
    // Blocks posted under generation 3 are skipped once this makes it 4; the stream was closed
    // first, so none follow under 4.
    ++m_generation;
    // A handler that calls stop() is already on the queue, and waiting for the queue there would
    // never end.
    if (!m_delivery.isCurrent())
        m_delivery.sync([] {}); // a block being handed over finishes first
}

void PulseMicSource::readCallback(pa_stream* stream, size_t, void* data)
{
    auto* self = static_cast<PulseMicSource*>(data);
    const uint32_t channels = pa_stream_get_sample_spec(stream)->channels;
    PulseStream::readFloats(stream, [self, channels](const float* samples, size_t count) {
        const CapturedAudio::Buffer buffer { channels, samples, count };
        // Without samples, zeros keep the length: 960 values in 2 channels make 480 frames, one
        // zero each.
        std::vector<float> block = samples != nullptr
            ? downMix(CapturedAudio { count / channels, { &buffer, 1 } }).value_or(std::vector<float>())
            : std::vector<float>(count / channels, 0.0f);
        self->m_delivery.post([self, generation = self->m_generation.load(), block = std::move(block)]() mutable {
            if (generation == self->m_generation.load())
                self->m_onBlock(std::move(block));
        });
    });
}

} // namespace quillon
