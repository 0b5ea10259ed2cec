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
    const double limit = std::abs(errUs) > kLargeErrorUs ? kLargeErrorLimit : kSmallErrorLimit;
    integral = std::clamp(integral + std::max(dtUs, 0.0) * errUs * 1e-6, -kIntegralLimit, kIntegralLimit);
    const double control = errUs * kProportionalGain + integral * kIntegralGain;
    ratio = 1.0 + std::clamp(control + skewPpm * 1e-6, -limit, limit);
    return ratio;
}

} // namespace quillon
