/*
 * Blurs a field in place by running the same one-dimensional weights along its rows and then its
 * columns. For a Gaussian the two passes give the result of a full square of weights at far less
 * cost: with 17 weights, 34 reads a value instead of 289.
 */
#include "ui/gaussian_blur.h"

#include <cmath>

namespace quillon {
namespace {

// The normalised weights from -3 sigma to +3 sigma.
std::vector<float> kernel(double sigma)
{
    // A sigma of 2.5 gives a radius of 8 and so 17 weights. Sigma must be above 0, as it divides
    // below.
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& weight : kernel)
        weight = static_cast<float>(weight / sum);
    return kernel;
}

// One pass along the rows (or along the columns) of the field.
void pass(std::vector<float>& field, int width, int height, const std::vector<float>& kernel, bool alongRows)
{
    const int radius = static_cast<int>(kernel.size() / 2);
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    // Results wait here until the line is done, since later positions still need the unblurred
    // values of earlier ones.
    std::vector<float> line(length);
    for (int a = 0; a < lines; ++a) {
        auto at = [&](int b) -> float& { return alongRows ? field[a * width + b] : field[b * width + a]; };
        for (int b = 0; b < length; ++b) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int c = b + k;
                // Skipped neighbours are not made up for in the other weights, so values fade
                // towards the edges.
                if (c >= 0 && c < length)
                    sum += kernel[k + radius] * at(c);
            }
            line[b] = sum;
        }
        for (int b = 0; b < length; ++b)
            at(b) = line[b];
    }
}

} // namespace

void GaussianBlur::apply(std::vector<float>& field, int width, int height, double sigma)
{
    const auto weights = kernel(sigma);
    pass(field, width, height, weights, true);
    pass(field, width, height, weights, false);
}

} // namespace quillon
