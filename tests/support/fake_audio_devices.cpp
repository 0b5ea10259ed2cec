/*
 * Answers audio device queries from a list the test fills in, and passes on device and server
 * changes when the test triggers them. Property reads share read(), which looks the device up
 * through find(). Subscribers and server watches are held here by weak pointers only, so the token
 * returned to the caller is what keeps a callback registered.
 */
#include "support/fake_audio_devices.h"

namespace quillon::test {

const FakeAudioDevices::Device* FakeAudioDevices::find(AudioDeviceId device) const
{
    // Without a list no device is known, so every property read fails along with deviceList().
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
    // An unset list gives nullopt and an empty one an empty vector, which keeps a failed read
    // distinct from having no devices.
    if (!devices)
        return std::nullopt;
    std::vector<AudioDeviceId> ids;
    for (const Device& device : *devices)
        ids.push_back(device.id);
    return ids;
}

template <typename Value>
std::optional<Value> FakeAudioDevices::read(AudioDeviceId device, std::optional<Value> Device::*field) const
{
    const Device* found = find(device);
    return found != nullptr ? found->*field : std::nullopt;
}

std::optional<bool> FakeAudioDevices::hasOutputStreams(AudioDeviceId device) { return read(device, &Device::hasOutputStreams); }
std::optional<std::string> FakeAudioDevices::uid(AudioDeviceId device) { return read(device, &Device::uid); }
std::optional<std::string> FakeAudioDevices::name(AudioDeviceId device) { return read(device, &Device::name); }
std::optional<double> FakeAudioDevices::nominalSampleRate(AudioDeviceId device) { return read(device, &Device::nominalSampleRate); }
std::optional<uint32_t> FakeAudioDevices::latencyFrames(AudioDeviceId device) { return read(device, &Device::latencyFrames); }
std::optional<uint32_t> FakeAudioDevices::safetyOffsetFrames(AudioDeviceId device) { return read(device, &Device::safetyOffsetFrames); }
std::optional<uint32_t> FakeAudioDevices::bufferFrames(AudioDeviceId device) { return read(device, &Device::bufferFrames); }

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

AudioDevices::Token FakeAudioDevices::watchServer(Executor& queue, std::function<void(bool reachable)> onChange)
{
    auto watch = std::make_shared<ServerWatch>(ServerWatch { &queue, std::move(onChange) });
    m_serverWatches.push_back(watch);
    // While the server is reachable nothing is posted here, so the first call a watch gets is
    // always false.
    if (!m_serverReachable)
        queue.post([onChange = watch->onChange] { onChange(false); });
    return watch;
}

void FakeAudioDevices::setServerReachable(bool reachable)
{
    // Repeating the current state posts nothing: setting false twice reports false once.
    if (reachable == m_serverReachable)
        return;
    m_serverReachable = reachable;
    for (const auto& weak : m_serverWatches) {
        // The posted call carries its own copy of the callback, so it does not need the watch to
        // live until it runs.
        if (auto watch = weak.lock())
            watch->queue->post([onChange = watch->onChange, reachable] { onChange(reachable); });
    }
}

void FakeAudioDevices::announceChange()
{
    for (const auto& weak : m_subscribers) {
        if (auto subscriber = weak.lock())
            subscriber->queue->post(subscriber->onChange);
    }
}

} // namespace quillon::test
