// A bounding-volume tree over the faces of one triangulated surface, for picking, snapping, draping,
// clipping and including. Built once right after the mesh and never changed.
//
// Coordinates are stored as f32 relative to the centre of the mesh's bounds, every box widened outward by
// one f32 step so that rounding never makes it smaller than its face. The index keeps no vertex data:
// queries that need triangles take the mesh it was built from, and the caller guarantees the pairing.
// Immutable after construction; any number of threads may query it at once (each query has its own stack).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/triangulation/triangulation_mesh.h"
#include "model/vector_math.h"

namespace vantric::model::spatial {

using triangulation::TriangulationMesh;

// Leaves hold at most this many faces.
inline constexpr std::uint32_t max_faces_per_leaf = 8;

struct IndexNode {
    std::array<float, 3> min;  // union of the 3-D boxes of the node's faces, relative to the centre
    std::array<float, 3> max;
    std::uint32_t link = 0;   // leaf: first position in `items`; inner node: index of the right child
    std::uint32_t count = 0;  // leaf: 1..8 faces; inner node: 0 (its left child follows it)

    bool is_leaf() const { return count != 0; }
};

// A face's plan box relative to the centre: min x, min y, max x, max y.
using PlanBox = std::array<float, 4>;

// A face's plan box in 1/255ths of its leaf's plan box, rounded outward: min x, min y, max x, max y.
using LeafPlanBox = std::array<std::uint8_t, 4>;

struct TriangulationIndex {
    std::vector<PlanBox> face_boxes;  // one per face, in face order
    std::vector<std::uint32_t> items;  // face indices, every leaf a contiguous range
    // One per position of `items`: a ray reads a leaf's boxes from one cache line, without waiting for its
    // face numbers. Faces that are not finite, or lie in a leaf of no extent on an axis, span the whole leaf.
    std::vector<LeafPlanBox> leaf_boxes;
    // One per position of `items`: the face's corners, so that a ray takes a leaf's triangles from two or
    // three cache lines requested with the leaf, without first waiting for the face numbers.
    std::vector<triangulation::Face> leaf_corners;
    std::vector<IndexNode> nodes;      // depth-first pre-order; node 0 is the root; empty for no faces
    Vec3 centre;                        // centre of the mesh's bounds
};

// Builds the tree by median splits on the axis of the largest centroid spread; halves of more than 4096
// faces are built in parallel on the shared data-parallel pool while the caller waits.
TriangulationIndex build_triangulation_index(const TriangulationMesh& mesh);

// Faces whose plan boxes overlap the plan rectangle (world coordinates, widened by 1e-4), each once.
std::vector<std::uint64_t> query_triangles_in_box(const TriangulationIndex& index, double min_x, double min_y,
                                                  double max_x, double max_y);

// The nearest point where the ray (direction of any non-zero length) meets a face, or nothing. Both sides
// of a face are hit alike; faces behind the origin are never returned.
std::optional<Vec3> raycast_triangulation(const TriangulationIndex& index, const TriangulationMesh& mesh,
                                          const Vec3& origin, const Vec3& direction);

struct SurfaceRef {
    const TriangulationMesh* mesh = nullptr;
    const TriangulationIndex* index = nullptr;
};

// The height of the highest surface point at (x, y) over the surfaces whose plan bounds hold the point.
std::optional<double> drape_point_onto_triangulation(std::span<const SurfaceRef> surfaces, double x, double y);

// The log target of this module's diagnostics.
inline constexpr const char* spatial_log_target = "Vantric::model::spatial";

}  // namespace vantric::model::spatial
