#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "audio/audio_format.h"
#include "audio/float_ring.h"

namespace quillon {

// Writes concealment for one lost frame into `out` (at most `capacity` samples) and returns
// how many it wrote, below 1 for none. A function and its context, so that passing one from
// the render thread allocates nothing.
struct ConcealFn {
    int (*call)(void* context, float* out, int capacity) = nullptr;
    void* context = nullptr;

    // Refers to `callable` (not owned; it must outlive the pull).
    template <typename F>
    static ConcealFn of(F& callable) {
        return {[](void* context, float* out, int capacity) {
                    return (*static_cast<F*>(context))(out, capacity);
                },
                &callable};
    }
    explicit operator bool() const { return call != nullptr; }
    int operator()(float* out, int capacity) const { return call(context, out, capacity); }
};

// Decoded 48 kHz mono samples of one sender between the network (push) and an output's render
// thread (pull). Waits for a target depth, adapts that depth to the arrival jitter, plays a
// little faster or slower to stay near it (or at a fixed ratio set by the anchor alignment),
// conceals short losses and fades around gaps. Not locked: the receive mixer's lock covers
// every call. pull() allocates nothing.
class JitterBuffer {
public:
    using ConcealFn = quillon::ConcealFn;

    static constexpr int kFadeSamples = 144;  // 3 ms
    static constexpr int kMaxAdaptMs = 250;

    FloatRing ring;
    bool isLocal = false;             // the Mac-microphone monitor: no network in between
    int minMs = 40;                   // lower bound of the target depth; set before every pull
    std::optional<double> timedRatio; // fixed play-out ratio from the anchor alignment
    int adaptMs = 70;                 // adaptive target depth, at most kMaxAdaptMs
    bool primed = false;              // playing (false while waiting for the target depth)
    int fadeIn = 0;                   // fade-in samples still to apply at the read position
    float frac = 0;                   // fractional read position after readPos
    int64_t stableSamples = 0;        // samples played since the target depth last changed
    int plcRun = 0;                   // concealment frames since the last push
    std::array<float, AudioFormat::kFrame> scratch{};
    int64_t lastPushUs = 0;           // uptime of the last remote push; 0 = never
    double maxGapMs = 0;              // slowly decaying maximum time between pushes
    int underruns = 0;                // pulls that found too little
    // Fade-in still to apply to the next audio written after inserted silence, so that the
    // audio following a gap starts softly and the audio before it stays untouched.
    int padFadeIn = 0;

    explicit JitterBuffer(bool isLocal) : isLocal(isLocal) {}

    int64_t fill() const { return ring.fill(); }
    int64_t targetSamples() const;
    // The play-out rate the next pull uses: samples consumed per sample produced.
    float rate() const;

    void push(const float* samples, int count, int64_t nowUs);
    // Silence that moves play-out later (never filling the ring completely).
    void padSilence(int64_t us);
    // Fills `out` with exactly count samples; true when that is audio (not only silence).
    bool pull(float* out, int count, int64_t nowUs, ConcealFn conceal = {});

private:
    // Writes audio into the ring, fading in what follows inserted silence.
    void writeAudio(const float* samples, int count);
    void conceal(ConcealFn conceal, int64_t need);
    bool underrun(float* out, int count);
};

} // namespace quillon
