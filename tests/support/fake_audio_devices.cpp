#include "support/fake_audio_devices.h"

namespace quillon::test {

const FakeAudioDevices::Device* FakeAudioDevices::find(AudioDeviceId device) const
{
    if (!devices)
        return nullptr;
    for (const Device& candidate : *devices) {
        if (candidate.id == device)
            return &candidate;
    }
    return nullptr;
}

std::optional<std::vector<AudioDeviceId>> FakeAudioDevices::deviceList()
{
    if (!devices)
        return std::nullopt;
    std::vector<AudioDeviceId> ids;
    for (const Device& device : *devices)
        ids.push_back(device.id);
    return ids;
}

#define QUILLON_FAKE_DEVICE_READ(type, field)                                                      \
    std::optional<type> FakeAudioDevices::field(AudioDeviceId device)                              \
    {                                                                                              \
        const Device* found = find(device);                                                        \
        return found != nullptr ? found->field : std::nullopt;                                     \
    }

QUILLON_FAKE_DEVICE_READ(bool, hasOutputStreams)
QUILLON_FAKE_DEVICE_READ(std::string, uid)
QUILLON_FAKE_DEVICE_READ(std::string, name)
QUILLON_FAKE_DEVICE_READ(double, nominalSampleRate)
QUILLON_FAKE_DEVICE_READ(uint32_t, latencyFrames)
QUILLON_FAKE_DEVICE_READ(uint32_t, safetyOffsetFrames)
QUILLON_FAKE_DEVICE_READ(uint32_t, bufferFrames)

#undef QUILLON_FAKE_DEVICE_READ

std::optional<AudioDeviceId> FakeAudioDevices::defaultOutputDevice()
{
    return defaultOutput;
}

AudioDevices::Token FakeAudioDevices::subscribe(Executor& queue, std::function<void()> onChange)
{
    auto subscriber = std::make_shared<Subscriber>(Subscriber { &queue, std::move(onChange) });
    m_subscribers.push_back(subscriber);
    return subscriber;
}

void FakeAudioDevices::announceChange()
{
    for (const auto& weak : m_subscribers) {
        if (auto subscriber = weak.lock())
            subscriber->queue->post(subscriber->onChange);
    }
}

} // namespace quillon::test
