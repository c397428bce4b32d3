// Hatch fills of closed polylines: parallel stroke lines clipped to the polygon's fill triangles, in the
// polygon's own plane, so that a hatched outline on a sloping or vertical face is hatched on the face itself.
//
// The hatch lines of a polygon lie in its plane basis (`model::polygon_plane_basis`) at the angle θ from the
// basis's u axis towards v: with the horizontal basis of a counter-clockwise polygon, 45° runs along the
// north-east diagonal of the plan and 135° along the north-west one. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/vector_math.h"
#include "rendering/scene/build.h"

namespace vantric::rendering::scene {

// Lines drawn across a polygon: fifteen across its larger in-plane extent.
inline constexpr double hatch_lines_across = 15.0;

// The line spacing the frame gives a polygon: max(extent along u, extent along v) / 15 of its plane basis,
// at least 2^-52.
double hatch_spacing(std::span<const model::Vec3> points);

// The hatch of a fill mesh as runs of world points: each run is one continuous stretch of a hatch line across
// the polygon, with the points where it crosses triangle edges merged away where they are collinear. Lines lie
// at t = t_min + spacing / 2, then every spacing while t < t_max, t measured across the lines. Nothing for fewer
// than 3 vertices, a spacing that is not a finite number above 0, or one so small that more than a million
// lines would be needed. Triangles naming a vertex outside the list are skipped.
std::vector<std::vector<model::Vec3>> polygon_hatch_runs(std::span<const model::Vec3> vertices,
                                                         std::span<const std::uint32_t> triangles,
                                                         float angle_degrees, double spacing);

// Appends the hatch strokes: a segment between consecutive run points and a round join where a run turns.
void build_polygon_hatch(StrokeBatch& batch, std::span<const model::Vec3> vertices,
                         std::span<const std::uint32_t> triangles, const Vec4& color, float angle_degrees,
                         double spacing, float width);

// The points with every inner point removed that lies on the straight line through its neighbours and
// between them (|g × f|² ≤ 1e-20 · |g|²·|f|² with g·f ≥ 0). Coincident points and reversals are kept.
std::vector<model::Vec3> drop_collinear_points(std::span<const model::Vec3> points);

}  // namespace vantric::rendering::scene
