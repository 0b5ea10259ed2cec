#pragma once

#include "audio/audio_format.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

namespace quillon {

// One second of 48 kHz samples that never blocks: a write that does not fit drops the oldest
// samples. Positions count every sample since construction and only grow (64 bits never wrap),
// so fill and drops are plain subtraction. Not locked: the owner serialises access.
class FloatRing {
public:
    static constexpr int64_t kCapacity = AudioFormat::kSampleRate;

    FloatRing() : m_buf(std::make_unique<float[]>(kCapacity)) {} // zero-filled

    int64_t fill() const { return m_writePos - m_readPos; }
    // Every sample taken out since construction: read, skipped or dropped.
    int64_t consumed() const { return m_readPos; }
    // The sample `offset` places after the read position (offset below fill()).
    float peek(int64_t offset) const { return m_buf[static_cast<size_t>((m_readPos + offset) % kCapacity)]; }
    // Copies `count` samples from `offset` places after the read position into out, as peek()
    // would one by one (offset + count at most fill() for samples that are all there).
    void peek(int64_t offset, float* out, int64_t count) const;
    // The samples from `offset` places after the read position on, in place: `count` of them,
    // or fewer where the storage wraps (offset + count at most fill()).
    std::span<const float> run(int64_t offset, int64_t count) const {
        const int64_t start = (m_readPos + offset) % kCapacity;
        return {&m_buf[static_cast<size_t>(start)], static_cast<size_t>(std::min(count, kCapacity - start))};
    }

    // Asks the cache for `count` samples from the read position on, ahead of reading them.
    void prefetch(int64_t count) const;
    // Only the last kCapacity samples of a longer block are kept.
    void write(const float* samples, int64_t count);
    void writeZeros(int64_t count);
    // Takes up to count samples from the read position; returns how many it took.
    int64_t read(float* out, int64_t count);
    // Drops up to count of the oldest samples; returns how many it dropped.
    int64_t skip(int64_t count);
    // Drops every sample but the newest `count`.
    void keepNewest(int64_t count);
    void discard() { m_readPos = m_writePos; }

private:
    // Makes room for count samples (at most kCapacity) and fills them through fill(segment).
    template <typename Fill>
    void append(int64_t count, Fill fill);
    // Calls fn(storageIndex, offset, length) for the one or two storage runs holding
    // positions pos ..< pos + n.
    template <typename Fn>
    void forEachRun(int64_t pos, int64_t n, Fn fn) const;

    std::unique_ptr<float[]> m_buf; // kCapacity samples
    int64_t m_readPos = 0;          // samples consumed since construction
    int64_t m_writePos = 0;         // samples written since construction
};

} // namespace quillon
