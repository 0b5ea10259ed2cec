#include "audio/jitter_buffer.h"

#include "audio/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

namespace quillon {

namespace {
using AudioFormat::kFrame;
using AudioFormat::kSamplesPerMs;
constexpr int64_t kLocalTarget = kFrame;               // the monitor plays once 10 ms are in
constexpr int64_t kLocalMaxFill = 200 * kSamplesPerMs; // 200 ms ...
constexpr int64_t kLocalKeep = 40 * kSamplesPerMs;     // ... beyond which only the newest 40 ms stay
constexpr int64_t kConcealWindowUs = 120000;
constexpr int kMaxConcealRun = 3;
constexpr float kConcealGains[kMaxConcealRun] = {0.8f, 0.5f, 0.25f};
// 8 s of clean play-out lowers the depth by 5 ms.
constexpr int64_t kDecaySamples = 8 * AudioFormat::kSampleRate;

// Interpolation weights below 1 and rates from 0.5 to 2 lie on a grid of 2^-24 (the spacing of
// floats just below 1); in its units a sum of the two is exact while it is even and below 2.
constexpr int32_t kUnitsPerSample = 1 << 24;
constexpr float kUnit = 0x1p-24f;

// The rate in grid units, when it is on the grid and even.
std::optional<int32_t> evenUnits(float rate) {
    if (!(rate >= 0.5f && rate < 2.0f)) {
        return std::nullopt;
    }
    const auto units = static_cast<int32_t>(rate * static_cast<float>(kUnitsPerSample));
    return units % 2 == 0 ? std::optional(units) : std::nullopt;
}

// Samples that `count` output samples at `rate` read, the one after the last included.
int64_t readLength(float rate, int count) {
    return static_cast<int64_t>(std::ceil(static_cast<double>(rate) * static_cast<double>(count))) + 2;
}

// out[k] between w[k] and w[k + 1] at the weight `frac`, for k below n.
QUILLON_VECTOR_CLONES void interpolate(const float* w, float* out, int n, float frac) {
    for (int k = 0; k < n; ++k) {
        out[k] = w[k] + (w[k + 1] - w[k]) * frac;
    }
}

// The same with a weight that starts at `weight` units and moves by `step` units a sample.
QUILLON_VECTOR_CLONES void interpolateRamp(const float* w, float* out, int n, int32_t weight, int32_t step) {
    for (int k = 0; k < n; ++k) {
        out[k] = w[k] + (w[k + 1] - w[k]) * (static_cast<float>(weight + k * step) * kUnit);
    }
}

// How many of the next samples (at most `left`) move the read position by exactly one and the
// weight by exactly `step` units (the rate less one sample; not 0) from `weight` units: as long
// as the weight stays on the grid below 1.
int exactStretch(int32_t weight, int32_t step, int left) {
    const int32_t steps = step > 0 ? (kUnitsPerSample - 1 - weight) / step : weight / -step;
    return std::min(steps, left);
}
} // namespace

JitterBuffer::Stats JitterBuffer::stats() const {
    return {fill(),    m_ring.consumed(), m_minMs,         m_adaptMs,  m_primed,
            m_underruns, m_plcRun,        m_stableSamples, m_padFadeIn};
}

int64_t JitterBuffer::targetSamples() const {
    if (m_isLocal) {
        return kLocalTarget;
    }
    return int64_t{std::max(m_minMs, m_adaptMs)} * kSamplesPerMs;
}

float JitterBuffer::rate() const {
    if (m_timedRatio) {
        return static_cast<float>(*m_timedRatio);
    }
    if (m_isLocal) {
        return 1.0f;
    }
    const int64_t target = targetSamples();
    const int64_t excess = fill() - target;
    if (excess <= kFrame) {
        return fill() < target / 2 ? 0.995f : 1.0f;
    }
    return static_cast<float>(1.0 + std::min(static_cast<double>(excess) / 200000.0, 0.015));
}

void JitterBuffer::writeAudio(const float* samples, int count) {
    if (m_padFadeIn <= 0 || count <= 0) {
        m_ring.write(samples, count);
        return;
    }
    // The ring keeps only the last kCapacity samples of a longer block; the fade starts there.
    const int64_t dropped = std::max<int64_t>(0, count - FloatRing::kCapacity);
    const int k = static_cast<int>(std::min<int64_t>(count - dropped, m_padFadeIn));
    std::array<float, kFadeSamples> faded;
    for (int i = 0; i < k; ++i) {
        faded[static_cast<size_t>(i)] =
            samples[dropped + i] *
            (1.0f - static_cast<float>(m_padFadeIn - i) / static_cast<float>(kFadeSamples));
    }
    m_ring.write(faded.data(), k);
    m_ring.write(samples + dropped + k, count - dropped - k);
    m_padFadeIn -= k;
}

void JitterBuffer::push(const float* samples, int count, int64_t nowUs) {
    m_plcRun = 0;
    if (m_isLocal) {
        writeAudio(samples, count);
        if (fill() > kLocalMaxFill) {
            m_ring.keepNewest(kLocalKeep);
        }
        return;
    }
    if (m_lastPushUs != 0) {
        const double gapMs = static_cast<double>(nowUs - m_lastPushUs) / 1000.0;
        m_maxGapMs = std::max(m_maxGapMs * 0.9995, gapMs);
        const int candidate = static_cast<int>(std::min(std::trunc(m_maxGapMs * 1.6) + 20.0,
                                                        static_cast<double>(kMaxAdaptMs)));
        if (candidate > m_adaptMs) {
            m_adaptMs = candidate;
            m_stableSamples = 0;
        }
    }
    m_lastPushUs = nowUs;
    writeAudio(samples, count);
}

void JitterBuffer::padSilence(int64_t us) {
    const int64_t n = std::min(FloatRing::kCapacity - fill() - 1, us * kSamplesPerMs / 1000);
    if (n <= 0) {
        return;
    }
    m_ring.writeZeros(n);
    m_padFadeIn = kFadeSamples;
}

void JitterBuffer::conceal(ConcealFn concealFn, int64_t need) {
    while (m_plcRun < kMaxConcealRun) {
        const int n = std::min(concealFn(m_scratch.data(), kFrame), kFrame);
        if (n < 1) {
            return;
        }
        const float gain = kConcealGains[m_plcRun];
        const bool last = m_plcRun == kMaxConcealRun - 1;
        for (int i = 0; i < n; ++i) {
            const float ramp = last ? 1.0f - static_cast<float>(i) / static_cast<float>(n) : 1.0f;
            m_scratch[static_cast<size_t>(i)] *= gain * ramp;
        }
        writeAudio(m_scratch.data(), n);
        ++m_plcRun;
        if (fill() >= need) {
            return;
        }
    }
}

bool JitterBuffer::underrun(float* out, int count) {
    ++m_underruns;
    m_adaptMs = std::min(m_adaptMs + 20, kMaxAdaptMs);
    m_stableSamples = 0;
    const int n = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(count, fill() - 1)));
    const int t = std::min(n, kFadeSamples);
    for (int i = 0; i < n; ++i) {
        const float gain = i >= n - t ? static_cast<float>(n - 1 - i) / static_cast<float>(t) : 1.0f;
        out[i] = m_ring.peek(i) * gain;
    }
    std::fill(out + n, out + count, 0.0f);
    m_ring.skip(n);
    m_primed = false;
    return n > 0;
}

void JitterBuffer::prefetch(int count) const {
    m_ring.prefetch(readLength(rate(), count));
}

bool JitterBuffer::pull(float* out, int count, int64_t nowUs, ConcealFn concealFn) {
    if (!m_primed) {
        if (fill() < targetSamples()) {
            std::fill(out, out + count, 0.0f);
            return false;
        }
        m_primed = true;
        m_fadeIn = kFadeSamples;
        m_frac = 0;
    }

    const float r = rate();
    const int64_t need = readLength(r, count);

    if (!m_isLocal && concealFn && m_lastPushUs != 0 && nowUs - m_lastPushUs < kConcealWindowUs &&
        fill() < need) {
        conceal(concealFn, need);
    }
    if (fill() < need) {
        return underrun(out, count);
    }

    // Linear interpolation between the two samples around the read position, which moves on by
    // r per output sample. It reads from a window copied out of the ring, so that no sample pays
    // for the ring's wrap or bookkeeping; the ring moves on once, by the whole samples passed.
    const auto window = static_cast<int64_t>(m_window.size());
    int64_t pos = 0;   // whole samples passed, from the read position
    int64_t start = 0; // ring offset of m_window[0]
    int64_t end = 0;   // ring offset just past the window
    float frac = m_frac;
    int i = 0;
    // One output sample between `a` and `b`, then the read position moves on by r.
    const auto step = [&](float a, float b) {
        out[i++] = a + (b - a) * frac;
        frac += r;
        while (frac >= 1.0f) {
            frac -= 1.0f;
            ++pos;
        }
    };
    if (r == 1.0f) {
        // At the rate of 1 the position moves one sample per sample and the weight, once its
        // first step put it on the grid of floats above 1, stays: the same sums as below, in a
        // loop the compiler vectorises, reading the ring's storage in place (only a pair that
        // straddles the storage's end goes through the window).
        m_ring.peek(0, m_window.data(), 2);
        out[0] = m_window[0] + (m_window[1] - m_window[0]) * frac;
        frac = (frac + 1.0f) - 1.0f;
        for (i = 1, pos = 1; i < count;) {
            std::span<const float> run = m_ring.run(pos, count - i + 1);
            if (run.size() < 2) {
                m_ring.peek(pos, m_window.data(), 2);
                run = {m_window.data(), 2};
            }
            const auto n = static_cast<int>(run.size() - 1);
            interpolate(run.data(), out + i, n, frac);
            i += n;
            pos += n;
        }
    } else if (const std::optional<int32_t> units = evenUnits(r)) {
        // Away from 1 the weight is a running float sum that each sample waits for. While it
        // stays on the grid below 1 the sum is exact, so those stretches are the same weights
        // computed independently, over the ring's storage in place; only the samples where
        // the sum rounds (the position moves by 0 or 2) go one by one.
        const int32_t unitsPast1 = *units - kUnitsPerSample;
        while (i < count) {
            const float scaled = frac * static_cast<float>(kUnitsPerSample);
            const auto weight = static_cast<int32_t>(scaled);
            if (static_cast<float>(weight) == scaled && weight % 2 == 0) {
                const int stretch = exactStretch(weight, unitsPast1, count - i);
                const std::span<const float> run = m_ring.run(pos, int64_t{stretch} + 1);
                const int n = std::min(stretch, static_cast<int>(run.size()) - 1);
                interpolateRamp(run.data(), out + i, n, weight, unitsPast1);
                if (n > 0) {
                    i += n;
                    pos += n;
                    frac = static_cast<float>(weight + n * unitsPast1) * kUnit;
                    continue;
                }
            }
            step(m_ring.peek(pos), m_ring.peek(pos + 1));
        }
    }
    while (i < count) {
        if (pos + 1 >= end) {
            // What is left of this pull, plus the sample after, when it fits.
            const auto left = static_cast<int64_t>(std::ceil(static_cast<double>(r) * (count - i))) + 2;
            start = pos;
            end = start + std::clamp<int64_t>(left, 2, window);
            m_ring.peek(start, m_window.data(), end - start);
        }
        step(m_window[static_cast<size_t>(pos - start)], m_window[static_cast<size_t>(pos - start + 1)]);
    }
    m_frac = frac;
    m_ring.skip(pos);

    if (m_fadeIn > 0) {
        const int k = std::min(count, m_fadeIn);
        for (int i = 0; i < k; ++i) {
            out[i] *= 1.0f - static_cast<float>(m_fadeIn - i) / static_cast<float>(kFadeSamples);
        }
        m_fadeIn -= k;
    }

    m_stableSamples += count;
    if (m_stableSamples > kDecaySamples && m_adaptMs > m_minMs) {
        m_adaptMs = std::max(m_adaptMs - 5, m_minMs);
        m_stableSamples = 0;
    }
    return true;
}

} // namespace quillon
