/*
 * Colours pass through one clamp, one channel at a time, before the shared double-precision sRGB
 * functions see them.
 */
#include "ui/dialogs/colour_conversion.h"

#include <algorithm>
#include <cmath>

#include "common/srgb.h"

namespace vantric::ui::dialogs {
namespace {

// NaN is tested first because std::clamp would hand it through.
float unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

std::uint32_t byte_of(double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

}  // namespace

// The qualified name is needed: the array overload in this namespace hides the outer function.
float encode_srgb(float linear) { return static_cast<float>(vantric::linear_to_srgb(static_cast<double>(unit(linear)))); }

float decode_srgb(float encoded) { return static_cast<float>(vantric::srgb_to_linear(static_cast<double>(unit(encoded)))); }

SrgbRgba linear_to_srgb(const LinearRgba& linear) {
    return {encode_srgb(linear[0]), encode_srgb(linear[1]), encode_srgb(linear[2]), unit(linear[3])};
}

LinearRgba srgb_to_linear(const SrgbRgba& srgb) {
    return {decode_srgb(srgb[0]), decode_srgb(srgb[1]), decode_srgb(srgb[2]), unit(srgb[3])};
}

std::uint32_t premultiplied_srgb8(const LinearRgba& linear) {
    const SrgbRgba s = linear_to_srgb(linear);
    const double a = s[3];
    return byte_of(s[0] * a) | byte_of(s[1] * a) << 8 | byte_of(s[2] * a) << 16 | byte_of(a) << 24;
}

}  // namespace vantric::ui::dialogs
