// The AutoCAD Color Index palette and the sRGB transfer functions the DXF import and export share.
#pragma once

#include <array>
#include <cstdint>

namespace vantric::formats::dxf {

// 256 entries of 8-bit sRGB; entry 0 (ByBlock) is a placeholder that is never used as a colour.
const std::array<std::array<std::uint8_t, 3>, 256>& aci_palette();

// One 8-bit sRGB component to linear light, in single precision.
float srgb_byte_to_linear(std::uint8_t byte);

// A linear-light component clamped to [0, 1], to sRGB, times 255, rounded half away from zero.
std::uint8_t linear_to_srgb_byte(float linear);

}  // namespace vantric::formats::dxf
