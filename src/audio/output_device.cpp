/*
 * Describes output devices by querying AudioDevices afresh on every call. Nothing is cached, so a
 * uid is turned into a device id again each time it is needed.
 */
#include "audio/output_device.h"

#include "audio/audio_format.h"

#include <algorithm>

namespace quillon {

std::optional<std::vector<OutputDevice>> OutputDevice::list(AudioDevices& devices)
{
    const auto ids = devices.deviceList();
    if (!ids)
        return std::nullopt;
    std::vector<OutputDevice> result;
    for (AudioDeviceId device : *ids) {
        // A failed query counts as having no output, so one unreadable device is skipped without
        // spoiling the list.
        if (!devices.hasOutputStreams(device).value_or(false))
            continue;
        const auto uid = devices.uid(device);
        if (!uid || uid->empty())
            continue;
        result.push_back(OutputDevice { *uid, devices.name(device).value_or(*uid) });
    }
    return result;
}

std::optional<AudioDeviceId> OutputDevice::deviceID(AudioDevices& devices, const std::string& uid)
{
    if (uid.empty())
        return std::nullopt;
    const auto list = devices.deviceList();
    if (!list)
        return std::nullopt;
    for (AudioDeviceId device : *list) {
        // An unreadable uid is an empty optional, which never equals a string.
        if (devices.uid(device) == uid)
            return device;
    }
    return std::nullopt;
}

int64_t OutputDevice::outputLatencyUs(AudioDevices& devices, const std::string& uid)
{
    constexpr int64_t kNoDeviceUs = 20'000;
    // From here 0 means no device, for both the lookup by uid and the default output.
    AudioDeviceId device = deviceID(devices, uid).value_or(0);
    if (device == 0)
        device = devices.defaultOutputDevice().value_or(0);
    if (device == 0)
        return kNoDeviceUs;
    const double rate = devices.nominalSampleRate(device).value_or(AudioFormat::kSampleRate);
    // Values that cannot be read count as 0 frames. Latency 100, safety offset 138 and buffer 512
    // make 750 frames, or 15,625 µs at 48 kHz. The 8 kHz floor below keeps a reported rate of 0
    // from dividing by zero.
    const double frames = static_cast<double>(devices.latencyFrames(device).value_or(0))
        + devices.safetyOffsetFrames(device).value_or(0) + devices.bufferFrames(device).value_or(0);
    return static_cast<int64_t>(frames / std::max(rate, 8'000.0) * 1'000'000.0);
}

} // namespace quillon
