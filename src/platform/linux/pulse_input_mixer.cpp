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

    // Adds the oldest min(frames, frames()) frames into `out` (null: nowhere) and drops them.
    void mixInto(float* out, size_t frames)
    {
        frames = std::min(frames, m_frames);
        for (size_t left = frames; left > 0;) {
            const size_t run = std::min(left, kInputFrames - m_head);
            const float* from = m_samples.data() + m_head * kChannels;
            if (out != nullptr) {
                for (size_t i = 0; i < run * kChannels; ++i)
                    out[i] += from[i];
                out += run * kChannels;
            }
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
    bool delivered = false;
    uint64_t lastPushUs = 0;
    // The gap under way: from the input's last data before it, the silence sent in its place,
    // what the input delivered since, and how much of that was dropped. Open while owed > 0.
    uint64_t gapFromUs = 0;
    uint64_t owed = 0;
    uint64_t arrived = 0;
    uint64_t dropped = 0;
    uint64_t backAtUs = 0; // when data came again after the gap; 0 while it has not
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
        pump(m_now()); // the others no longer wait for it
}

void PulseInputMixer::push(uint32_t input, const float* samples, size_t frames)
{
    const auto found = m_inputs.find(input);
    if (found == m_inputs.end() || frames == 0)
        return;
    Input& in = *found->second;
    const uint64_t now = m_now();
    const size_t late = owedFrames(in, frames, now);
    if (samples != nullptr)
        samples += late * kChannels;
    in.fifo.push(samples, frames - late);
    in.live = true;
    in.delivered = true;
    in.lastPushUs = now;
    pump(now);
}

// Flowing again for longer than any backlog takes to arrive: what comes now is fresh, and a
// next gap is reckoned from its own start (the sink's clock need not keep ours).
bool PulseInputMixer::caughtUp(const Input& in, uint64_t now)
{
    return in.backAtUs != 0 && now - in.backAtUs > kIdleAfterUs;
}

void PulseInputMixer::owe(Input& in, size_t frames, uint64_t now)
{
    if (in.owed == 0 || caughtUp(in, now)) {
        in.gapFromUs = in.lastPushUs;
        in.owed = in.arrived = in.dropped = 0;
    }
    in.backAtUs = 0; // short again before it caught up: the same gap goes on
    in.owed += frames;
}

size_t PulseInputMixer::owedFrames(Input& in, size_t frames, uint64_t now)
{
    if (in.owed == 0)
        return 0;
    if (caughtUp(in, now)) {
        in.owed = 0;
        return 0;
    }
    if (in.backAtUs == 0)
        in.backAtUs = now;
    // Taken to end now, what arrived since the gap began overlaps the silence sent by this much.
    in.arrived += frames;
    const uint64_t elapsed = (now - in.gapFromUs) * kRate / 1'000'000;
    const uint64_t over = in.owed + in.arrived > elapsed ? in.owed + in.arrived - elapsed : 0;
    const uint64_t drop = std::min<uint64_t>(over > in.dropped ? over - in.dropped : 0, frames);
    in.dropped += drop;
    return static_cast<size_t>(drop);
}

void PulseInputMixer::pump(uint64_t now)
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
    take(frames, true, now);
    m_lastBlockUs = now;
    m_idle = false;
}

void PulseInputMixer::tick()
{
    const uint64_t now = m_now();
    if (!m_idle) {
        if (now - m_lastBlockUs < kIdleAfterUs)
            return;
        // Whoever consumes the stream has run dry over the time since the last block. What the
        // inputs hold of it is sound and goes out; the rest passed unheard and is owed by the
        // inputs that fell short, never sent now as one lump of silence: a consumer would keep
        // that lump as latency for as long as the stream runs.
        m_idle = true;
        const uint64_t passed = (now - m_lastBlockUs) * kRate / 1'000'000;
        size_t held = 0;
        for (const auto& [index, input] : m_inputs)
            held = std::max(held, input->fifo.frames());
        const uint64_t heard = std::min<uint64_t>(held, passed);
        take(heard, true, now);
        take(passed - heard, false, now);
        m_silenceFromUs = now;
        m_silenceFrames = 0;
        return;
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
    take(frames, true, now);
}

void PulseInputMixer::take(uint64_t frames, bool send, uint64_t now)
{
    while (frames > 0) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(frames, kBlockFrames));
        std::vector<float> block(send ? count * kChannels : 0, 0.0f);
        for (auto& [index, input] : m_inputs) {
            const size_t have = input->fifo.frames();
            if (have < count) {
                input->live = false;
                if (input->delivered)
                    owe(*input, count - have, now);
            }
            input->fifo.mixInto(send ? block.data() : nullptr, count);
        }
        if (send)
            m_emit(std::move(block));
        frames -= count;
    }
}

} // namespace quillon
