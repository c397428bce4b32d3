// Conversions between the linear RGBA colours the program keeps and the sRGB colours its colour widgets show.
// Editing goes through unquantised sRGB floats and back, so a colour the user leaves alone comes back bit
// for bit and a picked one loses nothing to 8-bit rounding; the 8-bit premultiplied form exists only for
// drawing.
#pragma once

#include <array>
#include <cstdint>

namespace vantric::ui::dialogs {

using LinearRgba = std::array<float, 4>;
using SrgbRgba = std::array<float, 4>;  // sRGB-encoded red, green, blue in 0..1, straight (unmultiplied) alpha

// The sRGB transfer function and its inverse on one channel, for values in 0..1 (clamped).
float encode_srgb(float linear);
float decode_srgb(float encoded);

// Red, green and blue encoded (clamped to 0..1), alpha kept (clamped to 0..1).
SrgbRgba linear_to_srgb(const LinearRgba& linear);
// Red, green and blue decoded, alpha kept.
LinearRgba srgb_to_linear(const SrgbRgba& srgb);

// The toolkit's drawing colour: 8-bit sRGB, each channel premultiplied by alpha, packed as ImGui packs it
// (red in the low byte).
std::uint32_t premultiplied_srgb8(const LinearRgba& linear);

}  // namespace vantric::ui::dialogs
