// Ear clipping of one simple polygon without holes, given as 2-D points in ring order (either rotational
// sense). Returns positions into the ring, three per triangle, in the triangulator's own rotational sense.
// Degenerate rings (repeated or collinear points) may yield fewer triangles, or none.
#pragma once

#include <cstdint>
#include <vector>

#include "model/vector_math.h"

namespace vantric::formats::mesh {

using model::Vec2;

std::vector<std::uint32_t> ear_clip_polygon(const std::vector<Vec2>& ring);

}  // namespace vantric::formats::mesh
