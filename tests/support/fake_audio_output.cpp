/*
 * Makes audio outputs that open no real stream: each keeps its state in a record shared with the
 * test, which pulls frames and reports configuration changes through it. The record outlives the
 * output, so destroyed can still be read afterwards.
 */
#include "support/fake_audio_output.h"

namespace quillon::test {

namespace {

class FakeOutput final : public AudioOutput {
public:
    explicit FakeOutput(std::shared_ptr<FakeAudioOutputs::Output> output) : m_output(std::move(output)) {}
    ~FakeOutput() override
    {
        m_output->playing = false;
        m_output->destroyed = true;
    }

    bool start(const std::string& deviceUid) override
    {
        if (m_output->playing)
            return true;
        if (!m_output->startSucceeds)
            return false;
        m_output->starts.push_back(deviceUid);
        m_output->playing = true;
        return true;
    }

    void stop() override { m_output->playing = false; }

private:
    const std::shared_ptr<FakeAudioOutputs::Output> m_output;
};

} // namespace

std::vector<float> FakeAudioOutputs::Output::pull(size_t frames)
{
    std::vector<float> mono(frames, 0.0f);
    // A stopped output never calls render and gives silence of the requested length.
    if (playing)
        render(mono.data(), frames);
    return mono;
}

void FakeAudioOutputs::Output::changeConfiguration(bool stopsPlaying)
{
    // Cleared before the post, so a handler that calls start() adds an entry to starts; while
    // still playing, start() returns true and adds none.
    if (stopsPlaying)
        playing = false;
    changeQueue->post(onConfigurationChange);
}

AudioOutputFactory FakeAudioOutputs::factory()
{
    // The factory keeps a pointer to this object, which must therefore outlive its use.
    return [this](AudioOutput::Render render, Executor& changeQueue,
                  std::function<void()> onConfigurationChange) -> std::unique_ptr<AudioOutput> {
        auto output = std::make_shared<Output>();
        output->render = std::move(render);
        output->changeQueue = &changeQueue;
        output->onConfigurationChange = std::move(onConfigurationChange);
        output->startSucceeds = startSucceeds;
        m_outputs.push_back(output);
        return std::make_unique<FakeOutput>(output);
    };
}

} // namespace quillon::test
