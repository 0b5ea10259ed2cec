#pragma once

#include "platform/audio_output.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_stream.h"

#include <chrono>
#include <memory>
#include <vector>

namespace quillon {

// A float 48 kHz stereo playback stream; the mono render fills both channels. The write callback
// runs on the pulse thread under the loop lock, renders into a buffer sized at construction and
// writes into the server's memory (pa_stream_begin_write), so it allocates nothing.
//
// Latency: the stream asks for a 30 ms target buffer (tlength) with PA_STREAM_ADJUST_LATENCY, so
// the server sizes the sink's own buffer to match; low enough for timed play-out, high enough
// not to underrun on a loaded desktop.
//
// Devices: a sink named by the uid, else (uid "" or no such sink) the default sink, which the
// server follows when the default changes. A move to another sink (also when the sink goes away)
// and a failure of the stream are posted as configuration changes; after a failure the output
// has stopped and start() opens a new stream.
class PulseAudioOutput final : public AudioOutput {
public:
    static constexpr std::chrono::microseconds kTargetBuffer { 30'000 };

    static AudioOutputFactory factory(PulseContext& context); // not owned

    PulseAudioOutput(PulseContext& context, Render render, Executor& changeQueue,
                     std::function<void()> onConfigurationChange);
    ~PulseAudioOutput() override;

    bool start(const std::string& deviceUid) override;
    void stop() override;

private:
    bool open(const char* sink);
    void stateChanged(pa_stream_state_t state);
    void announceChange();
    static void writeCallback(pa_stream* stream, size_t bytes, void* self);

    PulseContext& m_context;
    const Render m_render;
    Executor& m_changeQueue;
    const std::function<void()> m_onConfigurationChange;
    std::vector<float> m_mono;             // render buffer; used only by the write callback
    std::unique_ptr<PulseStream> m_stream; // guarded by the loop lock
    bool m_playing = false;                // guarded by the loop lock
};

} // namespace quillon
