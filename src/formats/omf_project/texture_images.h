// The images of raster elements: full-resolution 8-bit RGBA pixels encoded as PNG when a project is written,
// and texture images of project files decoded to 8-bit RGBA when one is read. PNG, JPEG and BMP are decoded,
// recognised by their leading bytes; other formats are refused by name ("GIF images are not read").
//
//     auto png = encode_png_rgba(pixels, width, height);          // pixels: rows from the first, 4 bytes each
//     auto image = decode_texture_image(bytes, 512ull << 20);     // refused above that many decoded bytes
//
// Any thread; no state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"

namespace vantric::formats::omf_project {

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the first stored row, 4 bytes a pixel
};

// A PNG of the pixels as they are: colour type RGBA, 8 bits a sample, not interlaced. With `pixels_per_metre` it
// records that physical resolution in both directions (a pHYs chunk in metres), else no ancillary chunk.
[[nodiscard]] Result<std::vector<std::uint8_t>> encode_png_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                                std::uint32_t height,
                                                                std::optional<std::uint32_t> pixels_per_metre = {});

// The image converted to 8-bit RGBA (grey replicated, missing alpha 255, deeper samples scaled to 8 bits).
// The size the header declares is checked against `memory_limit` (bytes of RGBA) before anything is decoded.
[[nodiscard]] Result<DecodedImage> decode_texture_image(std::span<const std::uint8_t> bytes, std::uint64_t memory_limit);

}  // namespace vantric::formats::omf_project
