#include "audio/float_ring.h"

#include <algorithm>
#include <cstring>

namespace quillon {

template <typename Fn>
void FloatRing::forEachRun(int64_t pos, int64_t n, Fn fn) const {
    const int64_t start = pos % capacity;
    const int64_t first = std::min(n, capacity - start);
    fn(start, int64_t{0}, first);
    if (first < n) {
        fn(int64_t{0}, first, n - first);
    }
}

template <typename Fill>
void FloatRing::append(int64_t count, Fill fill) {
    const int64_t n = std::min(count, capacity);
    if (n <= 0) {
        return;
    }
    const int64_t excess = this->fill() + n - capacity;
    if (excess > 0) {
        readPos += excess; // the oldest samples make room
    }
    forEachRun(writePos, n, [&](int64_t index, int64_t offset, int64_t length) {
        fill(&buf[static_cast<size_t>(index)], count - n + offset, length);
    });
    writePos += n;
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
    forEachRun(readPos, n, [&](int64_t index, int64_t offset, int64_t length) {
        std::memcpy(out + offset, &buf[static_cast<size_t>(index)],
                    static_cast<size_t>(length) * sizeof(float));
    });
    readPos += n;
    return n;
}

} // namespace quillon
