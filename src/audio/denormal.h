#pragma once

#include <cmath>

namespace quillon {

// Feedback paths decay towards subnormal numbers in silence, which are very slow on most CPUs;
// anything this small is inaudible, so it becomes 0.
template <typename T>
inline T flushDenormal(T value) {
    return std::fabs(value) < T(1e-20) ? T(0) : value;
}

} // namespace quillon
