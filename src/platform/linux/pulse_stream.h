#pragma once

#include "platform/linux/pulse_context.h"

#include <pulse/pulseaudio.h>

#include <functional>

namespace quillon {

// A pa_stream owned by a pulse backend. Create, use, close and destroy it with the context's
// lock held. Every stream carries our own-stream mark.
class PulseStream {
public:
    // `get()` is null when the stream could not be made (no connection).
    PulseStream(PulseContext& context, const char* name, const pa_sample_spec& format);
    ~PulseStream(); // close()
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    pa_stream* get() const { return m_stream; }
    pa_stream_state_t state() const;

    // Told each new state, on the pulse thread; may close or destroy this stream. Set it before
    // connecting.
    void setStateHandler(std::function<void(pa_stream_state_t)> handler);

    // With the lock, not on the pulse thread: waits until the connected stream is ready or has
    // failed. True when ready.
    bool waitReady();

    // Silences every callback, disconnects and lets the stream go. Nothing when closed.
    void close();

private:
    static void stateCallback(pa_stream* stream, void* self);

    PulseContext& m_context;
    pa_stream* m_stream = nullptr;
    std::function<void(pa_stream_state_t)> m_stateHandler;
};

} // namespace quillon
