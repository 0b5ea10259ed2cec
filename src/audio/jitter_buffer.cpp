#include "audio/jitter_buffer.h"

#include <algorithm>
#include <cmath>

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
} // namespace

int64_t JitterBuffer::targetSamples() const {
    if (isLocal) {
        return kLocalTarget;
    }
    return int64_t{std::max(minMs, adaptMs)} * kSamplesPerMs;
}

float JitterBuffer::rate() const {
    if (timedRatio) {
        return static_cast<float>(*timedRatio);
    }
    if (isLocal) {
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
    ring.write(samples, count);
    if (padFadeIn <= 0) {
        return;
    }
    const int64_t written = std::min<int64_t>(count, ring.capacity);
    const int64_t k = std::min<int64_t>(written, padFadeIn);
    const int64_t start = ring.writePos - written;
    for (int64_t i = 0; i < k; ++i) {
        ring.at(start + i) *=
            1.0f - static_cast<float>(padFadeIn - i) / static_cast<float>(kFadeSamples);
    }
    padFadeIn -= static_cast<int>(k);
}

void JitterBuffer::push(const float* samples, int count, int64_t nowUs) {
    plcRun = 0;
    if (isLocal) {
        writeAudio(samples, count);
        if (fill() > kLocalMaxFill) {
            ring.readPos = ring.writePos - kLocalKeep;
        }
        return;
    }
    if (lastPushUs != 0) {
        const double gapMs = static_cast<double>(nowUs - lastPushUs) / 1000.0;
        maxGapMs = std::max(maxGapMs * 0.9995, gapMs);
        const int candidate = static_cast<int>(std::min(std::trunc(maxGapMs * 1.6) + 20.0,
                                                        static_cast<double>(kMaxAdaptMs)));
        if (candidate > adaptMs) {
            adaptMs = candidate;
            stableSamples = 0;
        }
    }
    lastPushUs = nowUs;
    writeAudio(samples, count);
}

void JitterBuffer::padSilence(int64_t us) {
    const int64_t n = std::min(ring.capacity - fill() - 1, us * kSamplesPerMs / 1000);
    if (n <= 0) {
        return;
    }
    ring.writeZeros(n);
    padFadeIn = kFadeSamples;
}

void JitterBuffer::conceal(ConcealFn concealFn, int64_t need) {
    while (plcRun < kMaxConcealRun) {
        const int n = std::min(concealFn(scratch.data(), kFrame), kFrame);
        if (n < 1) {
            return;
        }
        const float gain = kConcealGains[plcRun];
        const bool last = plcRun == kMaxConcealRun - 1;
        for (int i = 0; i < n; ++i) {
            const float ramp = last ? 1.0f - static_cast<float>(i) / static_cast<float>(n) : 1.0f;
            scratch[static_cast<size_t>(i)] *= gain * ramp;
        }
        writeAudio(scratch.data(), n);
        ++plcRun;
        if (fill() >= need) {
            return;
        }
    }
}

bool JitterBuffer::underrun(float* out, int count) {
    ++underruns;
    adaptMs = std::min(adaptMs + 20, kMaxAdaptMs);
    stableSamples = 0;
    const int n = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(count, fill() - 1)));
    const int t = std::min(n, kFadeSamples);
    for (int i = 0; i < n; ++i) {
        const float gain = i >= n - t ? static_cast<float>(n - 1 - i) / static_cast<float>(t) : 1.0f;
        out[i] = ring.at(ring.readPos + i) * gain;
    }
    std::fill(out + n, out + count, 0.0f);
    ring.readPos += n;
    primed = false;
    return n > 0;
}

bool JitterBuffer::pull(float* out, int count, int64_t nowUs, ConcealFn concealFn) {
    if (!primed) {
        if (fill() < targetSamples()) {
            std::fill(out, out + count, 0.0f);
            return false;
        }
        primed = true;
        fadeIn = kFadeSamples;
        frac = 0;
    }

    const float r = rate();
    const int64_t need =
        static_cast<int64_t>(std::ceil(static_cast<double>(r) * static_cast<double>(count))) + 2;

    if (!isLocal && concealFn && lastPushUs != 0 && nowUs - lastPushUs < kConcealWindowUs &&
        fill() < need) {
        conceal(concealFn, need);
    }
    if (fill() < need) {
        return underrun(out, count);
    }

    for (int i = 0; i < count; ++i) {
        const float a = ring.at(ring.readPos);
        const float b = ring.at(ring.readPos + 1);
        out[i] = a + (b - a) * frac;
        frac += r;
        while (frac >= 1.0f) {
            frac -= 1.0f;
            if (ring.readPos < ring.writePos) {
                ++ring.readPos;
            }
        }
    }

    if (fadeIn > 0) {
        const int k = std::min(count, fadeIn);
        for (int i = 0; i < k; ++i) {
            out[i] *= 1.0f - static_cast<float>(fadeIn - i) / static_cast<float>(kFadeSamples);
        }
        fadeIn -= k;
    }

    stableSamples += count;
    if (stableSamples > kDecaySamples && adaptMs > minMs) {
        adaptMs = std::max(adaptMs - 5, minMs);
        stableSamples = 0;
    }
    return true;
}

} // namespace quillon
