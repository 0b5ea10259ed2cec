#pragma once

#include "audio/voice_chain.h"
#include "audio/voice_settings.h"
#include "platform/audio_devices.h"
#include "platform/audio_output.h"
#include "platform/executor.h"
#include "platform/mutex.h"

#include <functional>
#include <memory>
#include <string>

namespace quillon {

class MacReceiver;

// Plays the receive mix of one output device ("" = the system output): its own AudioOutput
// pulls MacReceiver::render for the bus's uid and runs the block through the bus's own voice
// chain, in place, on the output's audio thread.
//
// Threads: apply, start and close run on the set-up queue; handleConfigChange on the main queue,
// where the output posts its configuration changes; the render callback on the output's audio
// thread, which touches only the uid, the receiver and the chain.
//
// Made by create() so that the output's change callback can hold the bus weakly: a change that
// arrives after the bus is gone does nothing.
class OutputBus {
public:
    // `receiver` and `devices` are not owned and must outlive the bus; `changeQueue` is where the
    // output reports configuration changes (the main queue).
    static std::shared_ptr<OutputBus> create(std::string uid, MacReceiver& receiver, AudioDevices& devices,
                                             const AudioOutputFactory& makeOutput, Executor& changeQueue);
    ~OutputBus(); // the output goes first, so no render runs into a half-destroyed bus
    OutputBus(const OutputBus&) = delete;
    OutputBus& operator=(const OutputBus&) = delete;

    const std::string& uid() const { return m_uid; }

    // Configures the chain for a voice; the render thread takes it up at its next block.
    void apply(const VoiceSettings& settings);
    // How late the chain plays with the last voice applied, in microseconds.
    int64_t chainDelayUs() const { return m_chain.delayUs(); }
    // Plays to the device of `uid`, or to the default output when no device has that uid. True
    // when running, also when it already was; false when the output did not start (or was closed).
    bool start();
    // Stops and frees the output: nothing renders afterwards and start() fails from then on.
    void close();
    bool running() const;

    // The output's configuration changed: a running bus is marked stopped and its restart
    // callback runs; otherwise nothing.
    void handleConfigChange();
    void setOnRestart(std::function<void()> onRestart);

private:
    OutputBus(std::string uid, MacReceiver& receiver, AudioDevices& devices);
    void render(float* mono, size_t frames);

    const std::string m_uid;
    MacReceiver& m_receiver; // not owned
    AudioDevices& m_devices; // not owned
    VoiceChain m_chain;      // apply on the set-up queue, process on the audio thread

    mutable Mutex m_mutex;
    bool m_running GUARDED_BY(m_mutex) = false; // started, and no configuration change stopped it since
    std::function<void()> m_onRestart GUARDED_BY(m_mutex);

    // Set-up queue only. Last, so that it is destroyed (and stopped) before the chain.
    std::unique_ptr<AudioOutput> m_output;
};

} // namespace quillon
