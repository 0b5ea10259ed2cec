#pragma once

#include "platform/audio_devices.h"
#include "platform/linux/pulse_context.h"

#include <pulse/pulseaudio.h>

#include <optional>
#include <string>

namespace quillon {

// The server's sinks as output devices. A device id is the sink index + 1, since 0 means "no
// device". uid = sink name, name = its description, nominal rate = its sample rate.
//
// Latency figures, in frames at the sink's rate. Our playback asks the server for an overall
// latency of PulseAudioOutput::kTargetBuffer (PA_STREAM_ADJUST_LATENCY), which the server splits
// between the sink's buffer and the stream's own queue in front of it:
// - latency: the latency the sink is configured to, else its current latency (either already
//   includes the port's latency offset); while our stream plays, the sink's share;
// - safety offset: 0, as the server folds its offsets into the latency above;
// - buffer: the rest of our target, what our stream queues in front of the sink.
// Together: the larger of our target and the sink's latency. Read while our stream plays (as
// the buses do, right after starting), that is the delay of what we write; a sink that nobody
// plays to may be configured far higher.
// Each read asks the server afresh, every query a bounded wait; a read fails when there is no
// connection.
class PulseAudioDevices final : public AudioDevices {
public:
    explicit PulseAudioDevices(PulseContext& context); // not owned; subscriptions must end first

    std::optional<std::vector<AudioDeviceId>> deviceList() override;
    std::optional<bool> hasOutputStreams(AudioDeviceId device) override;
    std::optional<std::string> uid(AudioDeviceId device) override;
    std::optional<std::string> name(AudioDeviceId device) override;
    std::optional<double> nominalSampleRate(AudioDeviceId device) override;
    std::optional<uint32_t> latencyFrames(AudioDeviceId device) override;
    std::optional<uint32_t> safetyOffsetFrames(AudioDeviceId device) override;
    std::optional<uint32_t> bufferFrames(AudioDeviceId device) override;
    std::optional<AudioDeviceId> defaultOutputDevice() override;
    [[nodiscard]] Token subscribe(Executor& queue, std::function<void()> onChange) override;
    // Connects first (a bounded wait), so that the context keeps reconnecting from then on.
    [[nodiscard]] Token watchServer(Executor& queue, std::function<void(bool reachable)> onChange) override;

private:
    struct Sink {
        std::string name;
        std::string description;
        uint32_t rate = 0;
        pa_usec_t latencyUs = 0;
    };
    class Watch;
    class ServerWatch;

    std::optional<Sink> sink(AudioDeviceId device);

    PulseContext& m_context;
};

} // namespace quillon
