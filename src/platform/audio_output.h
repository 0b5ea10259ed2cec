#pragma once

#include "platform/executor.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace quillon {

// One playback stream of float 48 kHz audio to one output device. The program renders mono;
// the output plays it on both channels of the device.
class AudioOutput {
public:
    // Fills `frames` mono samples. Runs on the platform's audio thread: it must not block,
    // allocate, or call into any audio backend.
    using Render = std::function<void(float* mono, size_t frames)>;

    // The most frames one render call asks for; a larger device request is served in parts.
    static constexpr size_t kMaxRenderFrames = 8192;

    virtual ~AudioOutput() = default; // stops

    // Plays to the device with this uid; "" or a uid that no device has plays to the default
    // output (and follows it when the default changes). True when playing, also when it already
    // was.
    virtual bool start(const std::string& deviceUid) = 0;

    // Stops playing; the render callback is not running once it returns. Nothing when stopped.
    virtual void stop() = 0;
};

// Makes an output that pulls from `render` and reports configuration changes (its device went
// away, its stream moved to another device or failed) by posting `onConfigurationChange` to
// `changeQueue` (not owned; it must outlive the output). After a change the output may have
// stopped playing; start() plays again.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(
    AudioOutput::Render render, Executor& changeQueue, std::function<void()> onConfigurationChange)>;

} // namespace quillon
