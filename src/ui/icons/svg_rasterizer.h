// Rasterising an SVG document into an RGBA image of an exact size, with librsvg and cairo. The document's
// view box is scaled to fill the whole image (its width and height attributes play no part), so icons drawn on
// different grids come out at the same size.
//
// Any thread; no shared state.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantric::ui::icons {

// 8-bit RGBA, alpha premultiplied, rows top to bottom, no padding.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return width == 0 || height == 0; }
};

// The largest side a rasterised icon may have; larger requests are refused rather than allocated.
inline constexpr std::uint32_t max_raster_side = 2048;

// Fails with the rasteriser's reason when the document cannot be read or drawn, and for a size of 0 or above
// `max_raster_side`.
[[nodiscard]] Result<RgbaImage> rasterize_svg(std::string_view svg, std::uint32_t width, std::uint32_t height);

// The same pixels with alpha divided out again, for consumers that blend unmultiplied colours.
RgbaImage unpremultiplied(const RgbaImage& image);

}  // namespace vantric::ui::icons
