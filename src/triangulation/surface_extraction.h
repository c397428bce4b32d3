// Reading a surface out of a finished constrained triangulation: one vertex record per triangulator vertex
// with its elevation, and the inner faces whose centroids lie inside or on a boundary ring.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "model/triangulation/triangulation_mesh.h"
#include "model/vector_math.h"
#include "model/constrained_triangulation.h"

namespace vantric::triangulation {

struct SurfaceVertexRecord {
    std::uint64_t vertex = 0;
    double x = 0.0, y = 0.0, z = 0.0;
};

// Triangulator vertex number to elevation; plan positions live in the triangulator.
using ElevationMap = std::vector<std::optional<double>>;

// Records of vertices 0 .. count - 1. Fails with "CDT introduced an elevation-less vertex while resolving
// breaklines" at the first vertex without an elevation.
Result<std::vector<SurfaceVertexRecord>> breakline_vertex_records(const model::ConstrainedTriangulation& cdt,
                                                                  const ElevationMap& elevations);

// The same, except that a vertex without elevation takes the z of the first of `points` (not empty).
std::vector<SurfaceVertexRecord> collect_surface_vertices(const model::ConstrainedTriangulation& cdt,
                                                          const ElevationMap& elevations,
                                                          std::span<const model::Vec3> points);

// The vertices at the triangulation's `positions` with their elevations; fails as `breakline_vertex_records`.
Result<std::vector<model::Vec3>> breakline_vertices(std::span<const model::Vec2> positions, const ElevationMap& elevations);

// The ring test: inside, or within 1e-4 of the ring's boundary. A ring of fewer than three non-degenerate
// edges holds nothing off its boundary.
bool point_in_or_on_ring(model::Vec2 point, std::span<const model::Vec3> ring);

// The faces (as the triangulator lists them) whose plan centroid passes the ring test, in face order;
// with `flip` the second and third corners are swapped. An empty ring gives nothing. The faces are tested
// on many threads at once.
std::vector<model::triangulation::Face> collect_ring_faces(std::span<const model::triangulation::Face> faces,
                                                           const model::ConstrainedTriangulation& cdt,
                                                           std::span<const model::Vec3> ring, bool flip);

// The same selection as `collect_ring_faces` over all inner faces, for a triangulation whose constraints
// are exactly the ring's edges: faces whose constraint parity puts them inside are kept at once, and only
// the others get the boundary-distance part of the ring test, so large rings cost no ring walk per face.
std::vector<model::triangulation::Face> collect_single_ring_faces(const model::ConstrainedTriangulation& cdt,
                                                                  std::span<const model::Vec3> ring, bool flip);

class SegmentGrid;
struct BreaklineSegment;

// The same, given the ring's edges as `breakline_segments` lists them and a grid over them, which the
// caller may have built already for its own checks, and the triangulation's `positions`.
std::vector<model::triangulation::Face> collect_single_ring_faces(const model::ConstrainedTriangulation& cdt,
                                                                  std::span<const model::Vec3> ring, bool flip,
                                                                  std::span<const BreaklineSegment> edges,
                                                                  const SegmentGrid& grid,
                                                                  std::span<const model::Vec2> positions);

// The plan centroid of a face's corners, given every vertex's plan position by number.
model::Vec2 face_plan_centroid(std::span<const model::Vec2> positions, const model::triangulation::Face& face);

// The faces `keep(k, scratch)` accepts (k the index into `faces`), in face order, with the second and third
// corners swapped when `flip` is set. `keep` runs on many threads at once, each with a scratch list of its own.
using FaceTest = std::function<bool(std::size_t, std::vector<std::uint32_t>&)>;
std::vector<model::triangulation::Face> select_faces(std::span<const model::triangulation::Face> faces, bool flip,
                                                     const FaceTest& keep);

}  // namespace vantric::triangulation
