#pragma once

#include "platform/executor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

using AudioDeviceId = uint32_t;

// The system's audio devices, read property by property. Every read asks the system anew and
// may fail (nullopt); callers decide what a failed read means.
class AudioDevices {
public:
    // Keeps a change subscription alive.
    using Token = std::shared_ptr<void>;

    virtual ~AudioDevices() = default;

    virtual std::optional<std::vector<AudioDeviceId>> deviceList() = 0;
    virtual std::optional<bool> hasOutputStreams(AudioDeviceId device) = 0;
    virtual std::optional<std::string> uid(AudioDeviceId device) = 0;
    virtual std::optional<std::string> name(AudioDeviceId device) = 0;
    virtual std::optional<double> nominalSampleRate(AudioDeviceId device) = 0;
    // Output latency figures, in frames at the device's nominal rate.
    virtual std::optional<uint32_t> latencyFrames(AudioDeviceId device) = 0;
    virtual std::optional<uint32_t> safetyOffsetFrames(AudioDeviceId device) = 0;
    virtual std::optional<uint32_t> bufferFrames(AudioDeviceId device) = 0;
    // The system's default output device; 0 stands for none.
    virtual std::optional<AudioDeviceId> defaultOutputDevice() = 0;

    // Posts `onChange` to `queue` (not owned) whenever an output device appears or goes away or
    // the default output changes, for as long as the token lives.
    [[nodiscard]] virtual Token subscribe(Executor& queue, std::function<void()> onChange) = 0;

    // Whether the sound server can be reached. While it cannot, no device is listed, no output
    // plays (a playing one reports a configuration change as it stops, and starts fail) and
    // nothing is captured; the platform reconnects by itself, and outputs start again once it
    // can be reached. Posts `onChange` to `queue` (not owned) with each change, for as long as
    // the token lives. A watch starts out taking the server as reachable: one that
    // cannot be reached is reported soon after, never inside this call.
    [[nodiscard]] virtual Token watchServer(Executor& queue, std::function<void(bool reachable)> onChange) = 0;
};

} // namespace quillon
