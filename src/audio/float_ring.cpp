/*
 * Moves blocks of float samples in and out of a circular store. Both positions are running totals,
 * and only forEachRun folds them into storage indexes, splitting a block where the storage ends.
 * Both kinds of write go through append, which advances the read position when room is short; the
 * taking calls move that position only up to the write position, so the fill stays between 0 and
 * kCapacity.
 */
#include "audio/float_ring.h"

#include <algorithm>
#include <cstring>

namespace quillon {

template <typename Fn>
void FloatRing::forEachRun(int64_t pos, int64_t n, Fn fn) const {
    const int64_t start = pos % kCapacity;
    // With 48000 slots, 480 samples from slot 47990 split into 10 there and 470 from slot 0.
    const int64_t first = std::min(n, kCapacity - start);
    fn(start, int64_t{0}, first);
    if (first < n) {
        fn(int64_t{0}, first, n - first);
    }
}

template <typename Fill>
void FloatRing::append(int64_t count, Fill fill) {
    const int64_t n = std::min(count, kCapacity);
    if (n <= 0) {
        return;
    }
    // A fill of 47900 plus 480 new samples drops the oldest 380.
    const int64_t excess = this->fill() + n - kCapacity;
    if (excess > 0) {
        m_readPos += excess; // the oldest samples make room
    }
    forEachRun(m_writePos, n, [&](int64_t index, int64_t offset, int64_t length) {
        // Skips the start of an overlong block: of 50000 samples, copying begins at sample 2000.
        fill(&m_buf[static_cast<size_t>(index)], count - n + offset, length);
    });
    m_writePos += n;
}

void FloatRing::write(const float* samples, int64_t count) {
    append(count, [&](float* to, int64_t from, int64_t length) {
        std::memcpy(to, samples + from, static_cast<size_t>(length) * sizeof(float));
    });
}

void FloatRing::writeZeros(int64_t count) {
    append(count, [](float* to, int64_t, int64_t length) { std::fill_n(to, length, 0.0f); });
}

int64_t FloatRing::read(float* out, int64_t count) {
    const int64_t n = std::min(count, fill());
    if (n <= 0) {
        return 0;
    }
    forEachRun(m_readPos, n, [&](int64_t index, int64_t offset, int64_t length) {
        std::memcpy(out + offset, &m_buf[static_cast<size_t>(index)],
                    static_cast<size_t>(length) * sizeof(float));
    });
    m_readPos += n;
    return n;
}

void FloatRing::peek(int64_t offset, float* out, int64_t count) const {
    forEachRun(m_readPos + offset, std::min(count, kCapacity),
               [&](int64_t index, int64_t at, int64_t length) {
                   std::memcpy(out + at, &m_buf[static_cast<size_t>(index)],
                               static_cast<size_t>(length) * sizeof(float));
               });
}

void FloatRing::prefetch(int64_t count) const {
    constexpr int64_t kLine = 64 / sizeof(float);
    if (count < 1) {
        return;
    }
    // Each run is at least one sample long once there is one to ask for.
    forEachRun(m_readPos, std::min(count, kCapacity), [&](int64_t index, int64_t, int64_t length) {
        for (int64_t i = 0; i < length; i += kLine) {
            __builtin_prefetch(&m_buf[static_cast<size_t>(index + i)]);
        }
        // A run may start mid-line, so steps of kLine can miss its end: 16 samples from index 15
        // touch only index 15, while index 30 lies on the next line.
        __builtin_prefetch(&m_buf[static_cast<size_t>(index + length - 1)]); // the run's last line
    });
}

int64_t FloatRing::skip(int64_t count) {
    const int64_t n = std::clamp<int64_t>(count, 0, fill());
    m_readPos += n;
    return n;
}

void FloatRing::keepNewest(int64_t count) {
    // A negative count empties the ring, as 0 does.
    if (fill() > count) {
        m_readPos = m_writePos - std::max<int64_t>(count, 0);
    }
}

} // namespace quillon
