#pragma once

#include "platform/linux/pulse_context.h"

#include <pulse/pulseaudio.h>

#include <functional>

namespace quillon {

// A pa_stream owned by a pulse backend. Create, use, close and destroy it with the context's
// lock held. Every stream carries our own-stream mark.
class PulseStream {
public:
    // `get()` is null when the stream could not be made (no connection). Without `channels` the
    // channels are the default map for their number.
    PulseStream(PulseContext& context, const char* name, const pa_sample_spec& format,
                const pa_channel_map* channels = nullptr);
    ~PulseStream(); // close()
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    pa_stream* get() const { return m_stream; }
    pa_stream_state_t state() const;

    // Told each new state, on the pulse thread; may close or destroy this stream. Set it before
    // connecting.
    void setStateHandler(std::function<void(pa_stream_state_t)> handler);

    // Connects as a record stream of `device` (null: the default source, followed when it
    // changes) that hands over `fragmentFrames` frames at a time, the server sizing its latency
    // to match. False when the server refuses at once.
    bool connectRecord(const char* device, uint32_t fragmentFrames, pa_stream_flags_t flags = PA_STREAM_NOFLAGS);

    // With the lock, not on the pulse thread: waits until the connected stream is ready or has
    // failed. True when ready.
    bool waitReady();

    // From a read callback: hands each waiting fragment of float samples to
    // `take(samples, count)` and drops it. A hole in the stream comes with null samples and
    // stands for `count` zeros.
    template <typename Take>
    static void readFloats(pa_stream* stream, Take take)
    {
        const void* bytes = nullptr;
        size_t size = 0;
        while (pa_stream_peek(stream, &bytes, &size) == 0 && size > 0) {
            take(static_cast<const float*>(bytes), size / sizeof(float));
            pa_stream_drop(stream);
        }
    }

    // Silences every callback, disconnects and lets the stream go. Nothing when closed.
    void close();

private:
    static void stateCallback(pa_stream* stream, void* self);

    PulseContext& m_context;
    pa_stream* m_stream = nullptr;
    std::function<void(pa_stream_state_t)> m_stateHandler;
};

} // namespace quillon
