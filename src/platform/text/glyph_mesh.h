// Glyph outlines as flattened contours and as flat triangle meshes.
//
// Coordinates are in units of the font size (em), x to the right and y up from the glyph origin. Curves
// (TrueType quadratics, CFF cubics) are cut into straight pieces that stay within `tolerance` em of the
// curve; the default, 1/2000 em, is a fiftieth of a pixel at 10-pixel text and a third of a pixel at 640.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"
#include "platform/text/font_database.h"
#include "platform/geometry/polygon_tessellation.h"

namespace vantric::platform::text {

using geometry::Contour;
using geometry::Point2;

inline constexpr double default_glyph_tolerance = 1.0 / 2000.0;

struct GlyphMesh {
    std::vector<std::array<float, 2>> vertices;
    std::vector<std::uint32_t> indices;  // three per counter-clockwise triangle
};

// The flattened contours of a glyph (empty for a blank glyph such as the space).
[[nodiscard]] Result<std::vector<Contour>> glyph_contours(std::span<const std::uint8_t> font_data,
                                                          std::uint32_t face_index, std::uint16_t glyph_id,
                                                          double tolerance = default_glyph_tolerance);

// The glyph's filled outline as triangles, holes left open.
[[nodiscard]] Result<GlyphMesh> build_glyph_mesh(std::span<const std::uint8_t> font_data, std::uint32_t face_index,
                                                 std::uint16_t glyph_id,
                                                 double tolerance = default_glyph_tolerance);

// The glyph's mesh from a face's source: a memory face from its bytes, a file face from the file as it is
// now (mapped for the call). A file that can no longer be mapped gives "font face is no longer available".
[[nodiscard]] Result<GlyphMesh> build_glyph_mesh(const FaceSource& source, std::uint16_t glyph_id,
                                                 double tolerance = default_glyph_tolerance);

}  // namespace vantric::platform::text
