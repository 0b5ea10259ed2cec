#pragma once

#include <vector>

namespace quillon {

// A separable Gaussian blur of a field of values (coverage from 0 to 1, say), for the soft
// shapes of the look: glows and shadows.
class GaussianBlur {
public:
    // Blurs the `width` by `height` field in place, rows then columns, with a Gaussian of
    // standard deviation `sigma`; values beyond the edges count as 0.
    static void apply(std::vector<float>& field, int width, int height, double sigma);
};

} // namespace quillon
