/*
 * Wraps one libpulse stream from creation to release. The constructor makes the pa_stream and
 * counts it in the context, connectRecord() asks the server for data, waitReady() sleeps on the
 * context until stateCallback() signals that the connection is settled, and close() undoes it all.
 * A null m_stream stands both for a stream that was never made and for a closed one; the other
 * methods report it as failed or do nothing.
 */
#include "platform/linux/pulse_stream.h"

namespace quillon {

PulseStream::PulseStream(PulseContext& context, const char* name, const pa_sample_spec& format,
                         const pa_channel_map* channels)
    : m_context(context)
{
    if (!m_context.ready())
        return;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PulseContext::kOwnStreamProperty, "1");
    // Declared out here because `channels` may point at it until the stream has been made.
    pa_channel_map map;
    if (channels == nullptr)
        channels = pa_channel_map_init_auto(&map, format.channels, PA_CHANNEL_MAP_DEFAULT);
    m_stream = pa_stream_new_with_proplist(m_context.context(), name, &format, channels, properties);
    pa_proplist_free(properties);
    if (m_stream == nullptr)
        return;
    // Counted only once the stream exists: close() returns early on a null stream, so it takes off
    // exactly what is added here.
    ++m_context.m_openStreams;
    pa_stream_set_state_callback(m_stream, stateCallback, this);
}

PulseStream::~PulseStream()
{
    close();
}

pa_stream_state_t PulseStream::state() const
{
    return m_stream != nullptr ? pa_stream_get_state(m_stream) : PA_STREAM_FAILED;
}

void PulseStream::setStateHandler(std::function<void(pa_stream_state_t)> handler)
{
    m_stateHandler = std::move(handler);
}

bool PulseStream::connectRecord(const char* device, uint32_t fragmentFrames, pa_stream_flags_t flags)
{
    if (m_stream == nullptr)
        return false;
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    // libpulse wants bytes: 480 frames of stereo float are 480 * 8 = 3840. The fields set to -1
    // take the server's default.
    attr.fragsize = fragmentFrames * static_cast<uint32_t>(pa_frame_size(pa_stream_get_sample_spec(m_stream)));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    return pa_stream_connect_record(m_stream, device, &attr,
                                    static_cast<pa_stream_flags_t>(flags | PA_STREAM_ADJUST_LATENCY)) == 0;
}

bool PulseStream::waitReady()
{
    m_context.waitFor([this] {
        const pa_stream_state_t now = state();
        // A failed or terminated stream must end the wait too, or it would never wake; a null one
        // counts as failed.
        return now == PA_STREAM_READY || !PA_STREAM_IS_GOOD(now);
    });
    return state() == PA_STREAM_READY;
}

void PulseStream::close()
{
    if (m_stream == nullptr)
        return;
    // The callbacks go first, since disconnecting changes the state and would call back into an
    // owner that may be half destroyed.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    switch (pa_stream_get_state(m_stream)) {
    case PA_STREAM_READY:
        pa_stream_disconnect(m_stream);
        break;
    case PA_STREAM_CREATING:
        // The server has not answered yet, and a stream can only be disconnected once it has:
        // the context keeps the stream until then, and this ends it when the answer comes.
        pa_stream_set_state_callback(
            m_stream,
            [](pa_stream* stream, void*) {
                if (pa_stream_get_state(stream) == PA_STREAM_READY)
                    pa_stream_disconnect(stream);
            },
            nullptr);
        break;
    default:
        break;
    }
    // Drops our reference only. With m_stream null, the destructor's second close() neither unrefs
    // nor counts down again.
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    --m_context.m_openStreams;
}

void PulseStream::stateCallback(pa_stream* stream, void* data)
{
    auto* self = static_cast<PulseStream*>(data);
    // Signalled before the handler runs, because `self` may be gone after it.
    self->m_context.signal();
    if (!self->m_stateHandler)
        return;
    // A copy: the handler may close or destroy this stream, and with it the member.
    const auto handler = self->m_stateHandler;
    handler(pa_stream_get_state(stream));
}

} // namespace quillon
