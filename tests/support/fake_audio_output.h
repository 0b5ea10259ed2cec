#pragma once

#include "platform/audio_output.h"

#include <memory>
#include <string>
#include <vector>

namespace quillon::test {

// Outputs made through factory(), for tests of what plays through them. The test pulls frames
// as the audio thread would and injects configuration changes.
class FakeAudioOutputs {
public:
    struct Output {
        AudioOutput::Render render;
        Executor* changeQueue = nullptr;
        std::function<void()> onConfigurationChange;
        bool startSucceeds = true;
        std::vector<std::string> starts; // the device uid of every start that opened a stream
        bool playing = false;
        bool destroyed = false;

        // Renders `frames` mono frames, as the output's audio thread does.
        std::vector<float> pull(size_t frames);
        // The platform reports a change (posted to the change queue); `stopsPlaying` when the
        // stream died with it.
        void changeConfiguration(bool stopsPlaying);
    };

    AudioOutputFactory factory();

    // Whether starts of outputs made from now on succeed.
    bool startSucceeds = true;
    // Outputs in the order they were made.
    const std::vector<std::shared_ptr<Output>>& outputs() const { return m_outputs; }

private:
    std::vector<std::shared_ptr<Output>> m_outputs;
};

} // namespace quillon::test
