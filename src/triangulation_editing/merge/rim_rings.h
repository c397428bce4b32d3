// The solid's rim (the outline of its closure caps, or its open boundary) as candidate cut rings, the test
// whether that rim already lies on the topology (so that nothing needs clipping), and the vertical skirt
// that extends the rim past the topology's whole elevation range when it does not.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "triangulation_editing/merge/include_types.h"

namespace vantric::triangulation_editing::merge {

// The tolerances the include operation measures against the topology with.
struct TopologyTolerances {
    double z_tolerance = 0.0;  // max(|z range| × 1e-9, 1e-7)
    double area_floor = 0.0;   // max(1e-14 × D², 1e-10), D the larger plan extent
};
TopologyTolerances topology_tolerances(const TriangulationMesh& topology);

// The rim edges as segments (vertex from -> vertex to).
std::vector<CutSegment> rim_segments(std::span<const Vec3> vertices, std::span<const SolidFace> faces,
                                     std::span<const std::uint8_t> closure_cap_mask);

// The rim's closed loops when the welded rim edges form clean loops (more than two edges of odd count, and
// every welded point of degree 0 or 2 among them); nothing otherwise.
std::optional<std::vector<CutRing>> rim_rings(std::span<const CutSegment> rim);

// Whether every ring edge is covered by topology faces at its own elevation (within the z tolerance), and
// no point of the solid's ordinary faces (corners, then centroid) lies on the removed side of the topology
// by more than the tolerance.
bool rim_lies_on_topology(std::span<const CutRing> rings, std::span<const Vec3> vertices, std::span<const SolidFace> faces,
                          std::span<const std::uint8_t> closure_cap_mask, bool is_stockpile,
                          const TriangulationMesh& topology, const TriangulationIndex& topology_index,
                          const TopologyTolerances& tolerances);

// Whether the topology faces (of plan area above the floor) cover the plan segment P -> Q at its own
// elevations within the z tolerance, from parameter 0 to 1 without gaps wider than 1e-9.
bool topology_covers_edge(const Vec3& p, const Vec3& q, const TriangulationMesh& topology,
                          const TriangulationIndex& topology_index, const TopologyTolerances& tolerances);

// Appends, for every rim edge a -> b that does not already reach it, two skirt faces down to (stockpile)
// or up to (pit) the topology's extreme elevation plus a margin of max(z range, 1) × 1e-6, and a 0 mask
// byte for each. Nothing without rim edges or with a non-finite topology range.
void extend_rim_vertically(std::vector<Vec3>& vertices, std::vector<SolidFace>& faces, std::vector<std::uint8_t>& mask,
                           bool is_stockpile, const TriangulationMesh& topology);

}  // namespace vantric::triangulation_editing::merge
