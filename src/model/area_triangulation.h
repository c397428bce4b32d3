// Areas enclosed by closed polylines, triangulated in the polyline's own best-fit plane (fills and pick
// triangles). Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/design_object.h"
#include "model/polyline_geometry.h"
#include "model/vector_math.h"

namespace vantric::model {

struct AreaTriangulation {
    std::vector<Vec3> points;              // the flattened ring after clean-up, in ring order, not projected
    std::vector<std::uint32_t> triangles;  // index triples into `points`; every point is a corner of one
};

// Triangulates the area of a closed polyline (always treated as closed; arcs flattened first) with a
// constrained Delaunay triangulation in its best-fit plane, keeping the triangles whose centroids lie
// inside or on the ring. Nothing when the ring cannot be triangulated: fewer than 3 distinct points,
// 2^32 points or more, non-finite or out-of-range projected coordinates, two points projecting onto one,
// edges that cross each other, or a point left in no triangle (collinear rings).
std::optional<AreaTriangulation> triangulate_closed_polyline(std::span<const PolyVertex> verts);

}  // namespace vantric::model
