#include "platform/linux/pulse_input_mixer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quillon {

// Interleaved stereo frames, oldest first. A push that does not fit drops the oldest frames.
class PulseInputMixer::Fifo {
public:
    Fifo() : m_samples(kInputFrames * kChannels) {}

    size_t frames() const { return m_frames; }

    void push(const float* samples, size_t frames)
    {
        if (frames > kInputFrames) {
            if (samples != nullptr)
                samples += (frames - kInputFrames) * kChannels;
            frames = kInputFrames;
        }
        const size_t overflow = m_frames + frames > kInputFrames ? m_frames + frames - kInputFrames : 0;
        m_head = (m_head + overflow) % kInputFrames;
        m_frames -= overflow;
        size_t tail = (m_head + m_frames) % kInputFrames;
        for (size_t left = frames; left > 0;) {
            const size_t run = std::min(left, kInputFrames - tail);
            float* to = m_samples.data() + tail * kChannels;
            if (samples != nullptr) {
                std::memcpy(to, samples, run * kChannels * sizeof(float));
                samples += run * kChannels;
            } else {
                std::fill(to, to + run * kChannels, 0.0f);
            }
            left -= run;
            tail = (tail + run) % kInputFrames;
        }
        m_frames += frames;
    }

    // Adds the oldest min(frames, frames()) frames into `out` and drops them.
    void mixInto(float* out, size_t frames)
    {
        frames = std::min(frames, m_frames);
        for (size_t left = frames; left > 0;) {
            const size_t run = std::min(left, kInputFrames - m_head);
            const float* from = m_samples.data() + m_head * kChannels;
            for (size_t i = 0; i < run * kChannels; ++i)
                out[i] += from[i];
            out += run * kChannels;
            left -= run;
            m_head = (m_head + run) % kInputFrames;
        }
        m_frames -= frames;
    }

private:
    std::vector<float> m_samples;
    size_t m_head = 0; // slot of the oldest frame
    size_t m_frames = 0;
};

struct PulseInputMixer::Input {
    Fifo fifo;
    bool live = false; // delivers in step with the others: set by data, cleared by a shortfall
};

PulseInputMixer::PulseInputMixer(Emit emit, Now now)
    : m_emit(std::move(emit))
    , m_now(std::move(now))
{
    reset();
}

PulseInputMixer::~PulseInputMixer() = default;

void PulseInputMixer::reset()
{
    m_inputs.clear();
    m_lastBlockUs = m_now();
    m_idle = false;
}

void PulseInputMixer::add(uint32_t input)
{
    m_inputs.try_emplace(input, std::make_unique<Input>());
}

void PulseInputMixer::remove(uint32_t input)
{
    if (m_inputs.erase(input) > 0)
        pump(); // the others no longer wait for it
}

void PulseInputMixer::push(uint32_t input, const float* samples, size_t frames)
{
    const auto found = m_inputs.find(input);
    if (found == m_inputs.end() || frames == 0)
        return;
    found->second->fifo.push(samples, frames);
    found->second->live = true;
    pump();
}

void PulseInputMixer::pump()
{
    size_t least = std::numeric_limits<size_t>::max();
    size_t most = 0;
    for (const auto& [index, input] : m_inputs) {
        if (input->live)
            least = std::min(least, input->fifo.frames());
        most = std::max(most, input->fifo.frames());
    }
    if (most == 0)
        return;
    const size_t inStep = least == std::numeric_limits<size_t>::max() ? 0 : least;
    const size_t frames = std::max(inStep, most > kStallFrames ? most - kStallFrames : 0);
    if (frames == 0)
        return;
    emit(frames);
    m_lastBlockUs = m_now();
    m_idle = false;
}

void PulseInputMixer::tick()
{
    const uint64_t now = m_now();
    if (!m_idle) {
        if (now - m_lastBlockUs < kIdleAfterUs)
            return;
        m_idle = true;
        m_silenceFromUs = m_lastBlockUs;
        m_silenceFrames = 0;
    }
    const uint64_t due = (now - m_silenceFromUs) * kRate / 1'000'000;
    uint64_t frames = due - m_silenceFrames;
    if (frames > kBlockFrames) { // held up for long: count afresh from here
        frames = kBlockFrames;
        m_silenceFromUs = now;
        m_silenceFrames = 0;
    } else {
        m_silenceFrames = due;
    }
    emit(frames);
}

void PulseInputMixer::emit(size_t frames)
{
    while (frames > 0) {
        const size_t count = std::min(frames, kBlockFrames);
        std::vector<float> block(count * kChannels, 0.0f);
        for (auto& [index, input] : m_inputs) {
            if (input->fifo.frames() < count)
                input->live = false;
            input->fifo.mixInto(block.data(), count);
        }
        m_emit(std::move(block));
        frames -= count;
    }
}

} // namespace quillon
