#pragma once

#include "platform/audio_devices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// An output-capable audio device. Identity: `uid` ("" stands for the system output).
struct OutputDevice {
    std::string uid;
    std::string name;

    // The output-capable devices in the system's order; nullopt when the device list cannot be
    // read (no sound server). A device whose name cannot be read is listed under its uid.
    static std::optional<std::vector<OutputDevice>> list(AudioDevices& devices);

    // The device with this uid; none for "" or a uid that no device has.
    static std::optional<AudioDeviceId> deviceID(AudioDevices& devices, const std::string& uid);

    // The output latency of the device with this uid (else of the default output) in whole
    // microseconds; 20,000 when there is no device at all.
    static int64_t outputLatencyUs(AudioDevices& devices, const std::string& uid);
};

} // namespace quillon
