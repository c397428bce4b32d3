// The topology's outer boundary edges: naked edges (used by one face) whose both sides are not covered by
// the topology. Naked edges of a crack (two faces that share an edge only geometrically) are dropped.
#pragma once

#include <vector>

#include "triangulation_editing/merge/include_types.h"

namespace vantric::triangulation_editing::merge {

// The edges used by exactly one face, as (smaller, larger) vertex indices in ascending order.
std::vector<TopologyBoundaryEdge> naked_topology_edges(const TriangulationMesh& topology);

// Whether some face of the mesh holds the plan point (barycentric weights down to -1e-9; faces without plan
// determinant skipped). `stack` is reused between calls.
bool point_covered_by_triangulation(const TriangulationIndex& index, const TriangulationMesh& mesh, Vec2 point,
                                    std::vector<std::uint64_t>& stack);

// The naked edges that lie on the outer boundary, in input order: an edge stays when the probe 0.001 to the
// left of its plan midpoint (from smaller to larger index) is not covered, or else the probe to the right
// is not. Edges of no plan length are dropped. Runs on the data-parallel pool.
std::vector<TopologyBoundaryEdge> scan_topology_boundary_edges(const std::vector<TopologyBoundaryEdge>& naked,
                                                               const TriangulationMesh& topology,
                                                               const TriangulationIndex& topology_index);

}  // namespace vantric::triangulation_editing::merge
