// The program's logo, embedded in the executable, and SVG rasterising for the window icon.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantric::app {

// A 120 × 120 SVG document.
std::string_view embedded_logo_svg();

struct RasterImage {
    std::vector<std::uint8_t> rgba;  // premultiplied alpha, rows top to bottom
    std::uint32_t width = 0, height = 0;
};

// Rasterises the document at its intrinsic size times the scale, with the rasteriser's default options.
Result<RasterImage> rasterize_svg(std::string_view svg, double scale);

}  // namespace vantric::app
