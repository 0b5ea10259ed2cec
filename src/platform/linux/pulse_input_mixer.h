#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quillon {

// Mixes the monitor streams of one sink's inputs (float stereo, interleaved) into one stream.
//
// All inputs of a sink are rendered by the sink together, so their streams run in step: a block
// is mixed as soon as every live input has delivered it. An input that has not delivered yet is
// not waited for; one that falls more than kStallFrames behind the input furthest ahead is mixed
// as silence and no longer waited for until its data flows again, so a stalled input holds the
// mix up once, by 50 ms at most. Once nothing has arrived at all for 50 ms (no inputs, or all of
// them stalled), tick() emits silence at the real-time rate from then on, as a sink monitor
// would; the 50 ms that passed are owed, not sent late.
//
// Whatever silence went out in place of an input is owed by that input: the data it delivers
// late, once it flows again, takes the place of the part of its gap that no silence has filled
// yet, and the rest of it (the part that silence already stood for) is dropped, oldest first.
// So a hiccup of the capture never lengthens the stream, and the latency stays where it was.
// Not locked: the owner serialises every call.
class PulseInputMixer {
public:
    static constexpr uint32_t kRate = 48000;
    static constexpr size_t kChannels = 2;
    static constexpr size_t kStallFrames = 2400; // 50 ms
    static constexpr size_t kInputFrames = 9600; // kept per input; a longer backlog loses its oldest
    static constexpr size_t kBlockFrames = 4800; // per emitted block at most
    static constexpr uint64_t kIdleAfterUs = 50'000;

    using Emit = std::function<void(std::vector<float> block)>; // interleaved stereo
    using Now = std::function<uint64_t()>;                      // monotonic microseconds

    PulseInputMixer(Emit emit, Now now);
    ~PulseInputMixer();

    // Forgets every input and starts the silence clock afresh.
    void reset();
    void add(uint32_t input);
    void remove(uint32_t input);
    // Frames of an input (`samples` null: that many frames of silence); mixes what it can.
    void push(uint32_t input, const float* samples, size_t frames);
    // Every 10 ms or so.
    void tick();

private:
    class Fifo;
    struct Input;

    void pump(uint64_t now);
    // Takes `frames` of every input and mixes them into blocks of at most kBlockFrames, handed
    // on when `send`; an input that falls short at `now` owes the rest.
    void take(uint64_t frames, bool send, uint64_t now);
    // `frames` of silence went out in place of `input`.
    static void owe(Input& input, size_t frames, uint64_t now);
    // How many of `frames` just delivered by `input` the silence sent in its place stood for.
    static size_t owedFrames(Input& input, size_t frames, uint64_t now);
    static bool caughtUp(const Input& input, uint64_t now);

    const Emit m_emit;
    const Now m_now;
    std::map<uint32_t, std::unique_ptr<Input>> m_inputs;
    uint64_t m_lastBlockUs = 0;  // when inputs last gave a block
    bool m_idle = false;         // emitting silence on the ticks
    uint64_t m_silenceFromUs = 0;
    uint64_t m_silenceFrames = 0; // silence emitted since m_silenceFromUs
};

} // namespace quillon
