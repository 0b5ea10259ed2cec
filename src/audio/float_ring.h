#pragma once

#include "audio/audio_format.h"

#include <cstdint>
#include <memory>

namespace quillon {

// One second of 48 kHz samples that never blocks: a write that does not fit drops the oldest
// samples. Positions count every sample since construction and only grow (64 bits never wrap),
// so fill and drops are plain subtraction. Not locked: the owner serialises access.
class FloatRing {
public:
    static constexpr int64_t kCapacity = AudioFormat::kSampleRate;

    std::unique_ptr<float[]> buf;  // kCapacity samples, zero-filled
    int64_t capacity = kCapacity;
    int64_t readPos = 0;           // samples consumed since construction
    int64_t writePos = 0;          // samples written since construction

    FloatRing() : buf(std::make_unique<float[]>(kCapacity)) {}

    int64_t fill() const { return writePos - readPos; }
    float at(int64_t pos) const { return buf[static_cast<size_t>(pos % capacity)]; }
    float& at(int64_t pos) { return buf[static_cast<size_t>(pos % capacity)]; }

    // Only the last `capacity` samples of a longer block are kept.
    void write(const float* samples, int64_t count);
    void writeZeros(int64_t count);
    // Takes up to count samples from the read position; returns how many it took.
    int64_t read(float* out, int64_t count);

private:
    // Makes room for count samples (at most capacity) and fills them through fill(segment).
    template <typename Fill>
    void append(int64_t count, Fill fill);
    // Calls fn(storageIndex, offset, length) for the one or two storage runs holding
    // positions pos ..< pos + n.
    template <typename Fn>
    void forEachRun(int64_t pos, int64_t n, Fn fn) const;
};

} // namespace quillon
