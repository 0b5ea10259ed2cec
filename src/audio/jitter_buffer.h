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
// every call. Nothing here allocates after construction.
class JitterBuffer {
public:
    using ConcealFn = quillon::ConcealFn;

    static constexpr int kFadeSamples = 144;  // 3 ms
    static constexpr int kMaxAdaptMs = 250;
    static constexpr int kDefaultMinMs = 40;

    // What the buffer is doing, for listings and tests.
    struct Stats {
        int64_t fill = 0;          // samples buffered
        int64_t consumed = 0;      // samples played, skipped or dropped since construction
        int minMs = kDefaultMinMs; // lower bound of the target depth
        int adaptMs = 0;           // adaptive target depth
        bool primed = false;       // playing (false while waiting for the target depth)
        int underruns = 0;         // pulls that found too little
        int concealRun = 0;        // concealment frames since the last push
        int64_t stableSamples = 0; // samples played since the target depth last changed
        int pendingFadeIn = 0;     // fade-in still due on the audio after inserted silence
    };

    explicit JitterBuffer(bool isLocal) : m_isLocal(isLocal) {}

    int64_t fill() const { return m_ring.fill(); }
    int64_t targetSamples() const;
    // The play-out rate the next pull uses: samples consumed per sample produced.
    float rate() const;
    Stats stats() const;

    // The receive delay: the target depth never goes below it.
    void setMinMs(int ms) { m_minMs = ms; }
    // A fixed play-out ratio (the anchor alignment's), or none for adaptive play-out.
    void setTimedRatio(std::optional<double> ratio) { m_timedRatio = ratio; }
    std::optional<double> timedRatio() const { return m_timedRatio; }

    void push(const float* samples, int count, int64_t nowUs);
    // Silence that moves play-out later (never filling the ring completely).
    void padSilence(int64_t us);
    // Drops up to `count` of the oldest samples, moving play-out earlier.
    void skip(int64_t count) { m_ring.skip(count); }
    // Fills `out` with exactly count samples; true when that is audio (not only silence).
    bool pull(float* out, int count, int64_t nowUs, ConcealFn conceal = {});
    // Asks the cache for what a pull of `count` samples would read now.
    void prefetch(int count) const;

private:
    // Writes audio into the ring, fading in what follows inserted silence.
    void writeAudio(const float* samples, int count);
    void conceal(ConcealFn conceal, int64_t need);
    bool underrun(float* out, int count);

    FloatRing m_ring;
    const bool m_isLocal;               // the Mac-microphone monitor: no network in between
    int m_minMs = kDefaultMinMs;
    std::optional<double> m_timedRatio;
    int m_adaptMs = 70;                 // at most kMaxAdaptMs
    bool m_primed = false;
    int m_fadeIn = 0;                   // fade-in samples still to apply at the read position
    float m_frac = 0;                   // fractional read position after the ring's
    int64_t m_stableSamples = 0;
    int m_plcRun = 0;
    std::array<float, AudioFormat::kFrame> m_scratch{};
    // The stretch of the ring that a pull interpolates from, copied out in one piece.
    std::array<float, 512> m_window{};
    int64_t m_lastPushUs = 0;           // uptime of the last remote push; 0 = never
    double m_maxGapMs = 0;              // slowly decaying maximum time between pushes
    int m_underruns = 0;
    // Fade-in still to apply to the next audio written after inserted silence, so that the
    // audio following a gap starts softly and the audio before it stays untouched.
    int m_padFadeIn = 0;
};

} // namespace quillon
