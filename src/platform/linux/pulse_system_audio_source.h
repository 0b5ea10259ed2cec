#pragma once

#include "platform/linux/pulse_context.h"
#include "platform/system_audio_source.h"

#include <memory>

namespace quillon {

// What the default sink plays, without our own playback: one record stream per sink input of
// the default sink that is not ours (each on the sink's monitor, restricted to that input with
// pa_stream_set_monitor_stream), mixed into one float 48 kHz stereo stream. Our playback is
// recognised by PulseContext::isOwnStream and never gets a stream, so it is never heard.
//
// The capture follows the server: inputs that appear, go or move, and a new default sink (all
// inputs are dropped and those of the new sink taken). It reads the inputs anew on every change
// of a sink or an input, and ends the monitor streams of inputs no longer on the default sink
// itself, since not every server does. A monitor stream that does not start is reported in the
// diagnostics. Starting connects (bounded wait) on the delivery queue; when the connection fails
// later the capture ends through onStopped.
//
// The streams are mixed by PulseInputMixer (which says how a stalled input is handled); its
// 10 ms tick runs on a timer of the pulse thread. Blocks go to the delivery queue as they are
// mixed.
class PulseSystemAudioSource final : public SystemAudioSource {
public:
    static SystemAudioSourceFactory factory(PulseContext& context); // not owned

    PulseSystemAudioSource(PulseContext& context, Executor& queue, Handlers handlers);
    ~PulseSystemAudioSource() override;

    void start(Completion done) override;
    void stop() override;

private:
    class Capture;
    std::shared_ptr<Capture> m_capture; // shared with its start task on the delivery queue
};

} // namespace quillon
