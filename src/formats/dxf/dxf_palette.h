// The AutoCAD Color Index palette the DXF import and export share.
#pragma once

#include <array>
#include <cstdint>

namespace vantric::formats::dxf {

// 256 entries of 8-bit sRGB; entry 0 (ByBlock) is a placeholder that is never used as a colour.
const std::array<std::array<std::uint8_t, 3>, 256>& aci_palette();

}  // namespace vantric::formats::dxf
