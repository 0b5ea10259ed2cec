#pragma once

#include "audio/voice_settings.h"
#include "platform/audio_devices.h"
#include "platform/audio_output.h"
#include "platform/dispatch.h"
#include "platform/settings_store.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace quillon {

class MacReceiver;

// The output buses of the receiver, one per output device in use. Every bus is created,
// configured, started, restarted and dropped on the serial queue "quillon.audio.setup", so buses
// are never configured concurrently; the public calls only post there and return at once.
//
// A bus that the platform stopped (device gone, stream moved or failed) is started again on that
// queue only while some peer still plays on its uid; either way the device-change handler runs on
// the main queue afterwards. With the "audio_v2" feature on, ensure() and applyAll() give the
// receiver's timed play-out each bus's latency: the device's output latency and the delay of the
// bus's voice chain.
//
// Teardown: the destructor drops every bus on the set-up queue (each bus's output is stopped and
// freed before the bus), then ends the queue. Callbacks already on their way find the manager or
// the bus gone and do nothing; no device-change handler starts after the destructor returned when
// the manager is destroyed on the main queue, its owner's queue.
class BusManager {
public:
    // `receiver`, `devices` and `settings` are not owned and must outlive the manager; `dispatch`
    // makes the set-up queue and gives the main queue, which must outlive it too.
    BusManager(MacReceiver& receiver, AudioOutputFactory makeOutput, AudioDevices& devices, Dispatch& dispatch,
               const SettingsStore& settings);
    ~BusManager();
    BusManager(const BusManager&) = delete;
    BusManager& operator=(const BusManager&) = delete;

    // Later, on the set-up queue: the bus for `uid` (created when missing) gets the settings and
    // is started; with "audio_v2" on, its latency is stored in the receiver.
    void ensure(const std::string& uid, const VoiceSettings& settings);
    // Later, on the set-up queue: every bus gets the settings (and, with "audio_v2" on, its
    // latency is stored again).
    void applyAll(const VoiceSettings& settings);
    // Later, on the set-up queue: every bus whose uid is not in `uids` is stopped and dropped.
    void keepOnly(std::set<std::string> uids);
    // Called on the main queue after a bus the platform stopped was dealt with.
    void setOnDeviceChange(std::function<void()> handler);

    // Waits until the set-up queue has run everything posted before. Not from that queue.
    void sync();

private:
    class Core;
    std::shared_ptr<Core> m_core; // shared only so that callbacks can hold it weakly
};

} // namespace quillon
