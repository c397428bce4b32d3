// Ear clipping of a simple plan polygon, for the flat caps that close solids.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "model/vector_math.h"

namespace vantric::triangulation {

// Triangles of the polygon as index triples into `ring` (counter-clockwise in plan, whatever the ring's own
// orientation). Repeated and collinear points are clipped away without triangles of their own; a ring
// without area, or one the clipper cannot finish (it crosses itself), may give fewer triangles or none.
std::vector<std::array<std::uint32_t, 3>> ear_clip_polygon(std::span<const model::Vec2> ring);

}  // namespace vantric::triangulation
