// The plan partition of the working area that knows which cells lie inside the cut rings (the closed
// outlines along which a solid meets the topology), the point-in-cut-rings test it classifies with, and the
// open boundary of a chosen set of mesh faces (the rim of a solid).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "common/error.h"
#include "triangulation_editing/cuts/boxed_cdt.h"
#include "triangulation_editing/merge/include_types.h"

namespace vantric::triangulation_editing::merge {

// The edges used by exactly one counted face, as (from, to) vertex indices of their first occurrence,
// sorted by from, then to. With any mask byte equal to 1 only faces whose byte (within the mask) is not 0
// count; otherwise every face does. Edges are matched by their end positions (bit equality, -0 equal to
// +0), so faces that share an edge only by coincident vertices share it too. An index past the vertices is
// an invariant failure.
std::vector<std::pair<std::uint64_t, std::uint64_t>> collect_open_boundary_edges(std::span<const Vec3> vertices,
                                                                                  std::span<const SolidFace> faces,
                                                                                  std::span<const std::uint8_t> mask);

// A ring's edges sorted into at most 1024 horizontal bands, for the point-in-ring test.
struct RingEdgeBuckets {
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    double bucket_height = 1.0;
    std::vector<std::vector<std::array<double, 4>>> buckets;  // plan edges (x0, y0, x1, y1)
};

RingEdgeBuckets build_ring_edge_buckets(const CutRing& ring);

// Whether the plan point lies inside any ring by the even-odd rule of that ring alone (rings are tried one
// by one, so an inner ring does not cut a hole into an outer one).
bool point_in_cut_rings(Vec2 point, std::span<const RingEdgeBuckets> rings);

// One classified cell: three corners (z = 0) in the triangulator's order and its flags.
struct CoverageCell {
    CoverageTriangle corners;
    bool inside_cut_ring = false;
    bool on_topology = false;
};

// The faces of plan area above 1e-12 (a NaN area keeps the face), each flagged by whether its centroid lies
// in the rings; in face order. Runs on the data-parallel pool.
std::vector<CoverageCell> classify_cut_ring_cells(std::span<const cuts::PlanTriangle> faces,
                                                  std::span<const RingEdgeBuckets> rings);

struct CutRingCoverage {
    std::vector<CoverageTriangle> cells;
    std::vector<std::uint8_t> inside_cut_ring;  // one per cell
    TriangulationIndex index;                   // triangle k is cell k
};

// The boxed constrained triangulation of the rings' edges, every cell classified. Errors: "Cut ring
// contains non-finite coordinates"; "Cut rings are empty"; the triangulator's ("Cut ring CDT ...") and the
// cell mesh's refusals unchanged.
Result<CutRingCoverage> triangulate_cut_rings(std::span<const CutRing> rings);

// Cells, flags and their index from classified cells (three unshared vertices per cell); the cell mesh's
// refusal unchanged. Shared with the shape cell coverage.
struct AssembledCells {
    std::vector<CoverageTriangle> cells;
    std::vector<std::uint8_t> inside_cut_ring;
    std::vector<std::uint8_t> on_topology;
    TriangulationIndex index;
};
Result<AssembledCells> assemble_coverage_cells(std::vector<CoverageCell> cells);

}  // namespace vantric::triangulation_editing::merge
