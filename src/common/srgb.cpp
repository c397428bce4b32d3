/*
 * Applies the piecewise sRGB curve, a straight line near black and a power law above it, and
 * builds the 8-bit conversions on the float versions.
 */
#include "common/srgb.h"

#include <algorithm>
#include <cmath>

namespace vantric {

double srgb_to_linear(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

float srgb_to_linear(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }

double linear_to_srgb(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055; }

float linear_to_srgb(float x) { return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f; }

float srgb8_to_linear(std::uint8_t byte) { return srgb_to_linear(static_cast<float>(byte) / 255.0f); }

std::uint8_t linear_to_srgb8(float linear) {
    // NaN is replaced before the clamp, which would pass it through to an integer cast with no
    // defined result. Linear 0.5 encodes to about 0.735 and gives 188.
    const float x = std::isnan(linear) ? 0.0f : std::clamp(linear, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::clamp(std::round(linear_to_srgb(x) * 255.0f), 0.0f, 255.0f));
}

}  // namespace vantric
