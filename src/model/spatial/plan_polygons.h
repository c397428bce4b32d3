// Plan-view overlap and clipping of triangles and small polygons, the steps every surface cut reduces to.
// Sides, overlaps and areas are decided in plan (exact orientation signs); heights are carried along by
// linear interpolation. Pure; any number of threads may call them on different lists.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "model/triangulation/triangulation_mesh.h"
#include "model/vector_math.h"

namespace vantric::model::spatial {

using Triangle = std::array<Vec3, 3>;

// A point with its signed distance w from some reference (for overlays: its height above a surface plane).
struct ClipPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};

// The face's corners when the face exists and its plan area is strictly above `min_area`.
std::optional<Triangle> face_corners_if_xy_area_above(const triangulation::TriangulationMesh& mesh, std::size_t face,
                                                      double min_area);

// The part of A that lies over B in plan (B's edges widened outward by `widening`, beside each edge only),
// with A's heights; fewer than three points when they do not overlap. B's winding does not matter. With no
// widening, the overlaps of A with the triangles of a tiling meet edge to edge and never overlap.
std::vector<Vec3> intersect_triangles_xy(const Triangle& a, const Triangle& b, double widening = 1e-4);

// The part of a polygon on the left of the directed plan edge a -> b (or on its right), the line included.
std::vector<Vec3> clip_polygon_by_edge(const std::vector<Vec3>& polygon, Vec2 a, Vec2 b, bool keep_left);

// The points with w >= -1e-9 (keep_high) or w <= 1e-9, crossing points inserted where w is 0.
std::vector<ClipPoint> clip_polygon_by_signed_distance(std::vector<ClipPoint> polygon, bool keep_high);

// Append a polygon as a fan from its first point; fans of doubled area at most 1e-10 add no face (their
// points stay in the vertex list). Fewer than three points add nothing.
void fan_triangulate_points(const std::vector<Vec3>& polygon, std::vector<Vec3>& vertices,
                            std::vector<triangulation::Face>& faces);
void fan_triangulate_polygon(const std::vector<ClipPoint>& polygon, std::vector<Vec3>& vertices,
                             std::vector<triangulation::Face>& faces);

}  // namespace vantric::model::spatial
