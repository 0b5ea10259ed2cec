#include "wire/eco_drift_pi.h"

#include <algorithm>
#include <cmath>

namespace quillon {
namespace {

constexpr double kIntegralGain = 1e-8;
constexpr double kProportionalGain = 1.5e-7;
// The integral term alone may move the ratio by at most 0.00015. The bound is the double that
// this division yields (14999.999999999998), not a rounded 15000.
constexpr double kIntegralLimit = 0.00015 / kIntegralGain;
constexpr double kLargeErrorUs = 2000.0;
constexpr double kLargeErrorLimit = 0.005;
constexpr double kSmallErrorLimit = 0.0003;

} // namespace

double EcoDriftPI::update(double errUs, double dtUs, double skewPpm)
{
    const bool slewing = std::abs(errUs) > kLargeErrorUs;
    const double limit = slewing ? kLargeErrorLimit : kSmallErrorLimit;
    // The integral learns the drift that the skew leaves over: it shows as an error that closes
    // slower than the proportional term alone would close it, or holds, or grows. Adding to it
    // while the error closes at that pace (a slew in from far off), or while the ratio stands at
    // its limit in the error's direction, only winds it up: it then carries the error far past
    // zero and takes tens of seconds to unwind.
    const double before = errUs * kProportionalGain + integral * kIntegralGain + skewPpm * 1e-6;
    const bool pinned = std::abs(before) >= limit && (before > 0) == (errUs > 0);
    const double elapsedUs = std::max(dtUs, 0.0);
    const bool closing = std::abs(lastErrUs) - std::abs(errUs) > 0.5 * std::abs(errUs) * kProportionalGain * elapsedUs;
    if (!slewing && !pinned && !closing)
        integral = std::clamp(integral + elapsedUs * errUs * 1e-6, -kIntegralLimit, kIntegralLimit);
    lastErrUs = errUs;
    const double control = errUs * kProportionalGain + integral * kIntegralGain;
    ratio = 1.0 + std::clamp(control + skewPpm * 1e-6, -limit, limit);
    return ratio;
}

} // namespace quillon
