#pragma once

#include "platform/audio_devices.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

// A fixed device list whose every read can be made to fail (a field left nullopt fails its read).
class FakeAudioDevices final : public AudioDevices {
public:
    struct Device {
        AudioDeviceId id = 0;
        std::optional<bool> hasOutputStreams = true;
        std::optional<std::string> uid;
        std::optional<std::string> name;
        std::optional<double> nominalSampleRate = 48000.0;
        std::optional<uint32_t> latencyFrames;
        std::optional<uint32_t> safetyOffsetFrames;
        std::optional<uint32_t> bufferFrames;
    };

    // nullopt: reading the list fails.
    std::optional<std::vector<Device>> devices = std::vector<Device>();
    // nullopt: the read fails; 0: there is none.
    std::optional<AudioDeviceId> defaultOutput = AudioDeviceId(0);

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
    [[nodiscard]] Token watchServer(Executor& queue, std::function<void(bool reachable)> onChange) override;

    // Posts a change to every live subscriber.
    void announceChange();
    // The sound server goes or comes: posted to every live server watch when it changes. New
    // watches hear of an unreachable server soon after they start.
    void setServerReachable(bool reachable);
    bool serverReachable() const { return m_serverReachable; }

private:
    struct Subscriber {
        Executor* queue;
        std::function<void()> onChange;
    };
    const Device* find(AudioDeviceId device) const;
    // A field of the device; fails for an unknown device as for a failing field.
    template <typename Value>
    std::optional<Value> read(AudioDeviceId device, std::optional<Value> Device::*field) const;

    struct ServerWatch {
        Executor* queue;
        std::function<void(bool)> onChange;
    };

    std::vector<std::weak_ptr<Subscriber>> m_subscribers;
    std::vector<std::weak_ptr<ServerWatch>> m_serverWatches;
    bool m_serverReachable = true;
};

} // namespace quillon::test
