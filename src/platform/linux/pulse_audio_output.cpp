/*
 * Plays a mono render through one PulseAudio stream. start() connects and opens the stream; from
 * then on the server's demand drives writeCallback(), which renders block by block. m_playing is
 * set only once the stream is ready, so moves and failures before that post nothing. After a
 * failure the dead stream object stays until the next start() or stop() replaces or drops it.
 */
#include "platform/linux/pulse_audio_output.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr uint32_t kRate = 48000;
constexpr size_t kFrameBytes = 2 * sizeof(float);
// Native byte order, so the rendered floats are written without conversion.
constexpr pa_sample_spec kFormat { PA_SAMPLE_FLOAT32NE, kRate, 2 };

} // namespace

AudioOutputFactory PulseAudioOutput::factory(PulseContext& context)
{
    // The context is captured by reference and must outlive the factory and its outputs.
    return [&context](Render render, Executor& changeQueue,
                      std::function<void()> onConfigurationChange) -> std::unique_ptr<AudioOutput> {
        return std::make_unique<PulseAudioOutput>(context, std::move(render), changeQueue,
                                                  std::move(onConfigurationChange));
    };
}

PulseAudioOutput::PulseAudioOutput(PulseContext& context, Render render, Executor& changeQueue,
                                   std::function<void()> onConfigurationChange)
    : m_context(context)
    , m_render(std::move(render))
    , m_changeQueue(changeQueue)
    , m_onConfigurationChange(std::move(onConfigurationChange))
    , m_mono(kMaxRenderFrames)
{
}

PulseAudioOutput::~PulseAudioOutput()
{
    stop();
}

bool PulseAudioOutput::start(const std::string& deviceUid)
{
    {
        PulseContext::Lock lock(m_context);
        if (m_playing)
            return true;
    }
    if (m_context.connect())
        return false;
    PulseContext::Lock lock(m_context);
    // Asked again because the lock was given up for connect(), and another thread may have started
    // the stream meanwhile.
    if (m_playing)
        return true;
    if (deviceUid.empty())
        return open(nullptr);
    // Only a missing sink leads to the default one; any other failure ends the start.
    return open(deviceUid.c_str())
        || (pa_context_errno(m_context.context()) == PA_ERR_NOENTITY && open(nullptr));
}

bool PulseAudioOutput::open(const char* sink)
{
    m_stream = std::make_unique<PulseStream>(m_context, "Quillon output", kFormat);
    pa_stream* stream = m_stream->get();
    if (stream == nullptr)
        return false;
    // The callbacks are set before connecting, so that no state or first request for data is
    // missed.
    m_stream->setStateHandler([this](pa_stream_state_t state) { stateChanged(state); });
    pa_stream_set_write_callback(stream, writeCallback, this);
    pa_stream_set_moved_callback(
        stream,
        [](pa_stream*, void* data) {
            auto* self = static_cast<PulseAudioOutput*>(data);
            if (self->m_playing)
                self->announceChange();
        },
        this);
    pa_buffer_attr attr;
    // The highest value leaves the choice to the server.
    attr.maxlength = static_cast<uint32_t>(-1);
    // 30'000 us at 48'000 Hz are 1'440 frames, at 8 bytes each 11'520 bytes.
    attr.tlength = static_cast<uint32_t>(kTargetBuffer.count() * kRate / 1'000'000 * kFrameBytes);
    attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
    if (pa_stream_connect_playback(stream, sink, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0
        || !m_stream->waitReady()) {
        m_stream.reset();
        return false;
    }
    m_playing = true;
    return true;
}

void PulseAudioOutput::stop()
{
    // The write callback runs under the same lock, so a render in progress ends before the stream
    // is dropped.
    PulseContext::Lock lock(m_context);
    m_stream.reset();
    m_playing = false;
}

void PulseAudioOutput::stateChanged(pa_stream_state_t state)
{
    if (PA_STREAM_IS_GOOD(state) || !m_playing)
        return; // a failure while starting is start()'s answer
    // Cleared before the post, so one failure is announced once.
    m_playing = false;
    announceChange();
}

void PulseAudioOutput::announceChange()
{
    m_changeQueue.post(m_onConfigurationChange);
}

void PulseAudioOutput::writeCallback(pa_stream* stream, size_t bytes, void* data)
{
    auto* self = static_cast<PulseAudioOutput*>(data);
    size_t frames = bytes / kFrameBytes;
    while (frames > 0) {
        void* memory = nullptr;
        // A request larger than the render buffer is served in rounds: with room for 512 frames,
        // 1'200 would take 512, 512 and 176.
        size_t size = std::min(frames, self->m_mono.size()) * kFrameBytes;
        if (pa_stream_begin_write(stream, &memory, &size) < 0 || memory == nullptr)
            return;
        // The server may grant less than asked for, so the count follows the size it gave back.
        const size_t count = std::min(size / kFrameBytes, frames);
        // Not even one whole frame fits: the memory is handed back, and without the return the
        // loop would never end.
        if (count == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        self->m_render(self->m_mono.data(), count);
        auto* out = static_cast<float*>(memory);
        // Left and right alternate: sample 3 goes to places 6 and 7.
        for (size_t i = 0; i < count; ++i)
            out[2 * i] = out[2 * i + 1] = self->m_mono[i];
        // No free function is passed, as the memory came from pa_stream_begin_write().
        pa_stream_write(stream, memory, count * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        frames -= count;
    }
}

} // namespace quillon
