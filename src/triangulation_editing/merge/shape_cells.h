// The second plan partition of the include operation: cells that follow both the topology's outer boundary
// edges and the cut rings, each knowing whether it lies inside a cut ring and whether the topology covers it.
#pragma once

#include <span>
#include <vector>

#include "common/error.h"
#include "triangulation_editing/merge/cut_rings.h"

namespace vantric::triangulation_editing::merge {

struct ShapeCellCoverage {
    std::vector<CoverageTriangle> cells;
    std::vector<std::uint8_t> inside_cut_ring;  // one per cell
    std::vector<std::uint8_t> on_topology;      // one per cell
    TriangulationIndex index;                   // triangle k is cell k
};

// Cells of plan area above 1e-12 with both flags, in face order; a cell is on the topology when a topology
// face holds its centroid (barycentric weights down to -1e-9). Runs on the data-parallel pool.
std::vector<CoverageCell> classify_shape_cells(std::span<const cuts::PlanTriangle> faces,
                                               std::span<const RingEdgeBuckets> rings,
                                               const TriangulationIndex& topology_index,
                                               const TriangulationMesh& topology);

// Errors: "Topology boundary contains non-finite coordinates"; "Shape cell coverage has no constraint
// geometry"; the triangulator's ("Boundary CDT ...") and the cell mesh's refusals unchanged. A boundary edge
// index past the topology's vertices is an invariant failure.
Result<ShapeCellCoverage> triangulate_topology_boundary(std::span<const CutRing> rings, const TriangulationMesh& topology,
                                                        const TriangulationIndex& topology_index,
                                                        std::span<const TopologyBoundaryEdge> boundary_edges);

}  // namespace vantric::triangulation_editing::merge
