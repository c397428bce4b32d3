/*
 * Triangulates the plan area around the topology's boundary edges and the cut rings, then flags
 * each resulting cell. triangulate_topology_boundary needs the full extent before it can set up
 * the triangulation input, so it walks the edges and rings twice: once to check and measure, once
 * to add segments. It then passes the triangles and one edge bucket set per ring to
 * classify_shape_cells, and packs the assembled cells into parallel arrays.
 */
#include "triangulation_editing/merge/shape_cells.h"

#include <algorithm>
#include <cmath>

#include "model/spatial/surface_overlay.h"

namespace vantric::triangulation_editing::merge {

std::vector<CoverageCell> classify_shape_cells(std::span<const cuts::PlanTriangle> faces,
                                               std::span<const RingEdgeBuckets> rings,
                                               const TriangulationIndex& topology_index,
                                               const TriangulationMesh& topology) {
    // Any face with a plan determinant counts: the overlay query skips only those without one.
    const SurfaceClipQuery covering{0.0, &topology, &topology_index, true, false};
    std::vector<CoverageCell> cells = classify_cut_ring_cells(faces, rings);
    // With an empty index there is nothing to look up, and the cells go back as
    // classify_cut_ring_cells left them.
    if (topology_index.nodes.empty()) return cells;
    cuts::for_each_chunk(cells.size(), [&](std::size_t, std::size_t begin, std::size_t end) {
        // Each chunk has its own stack and writes only to its own cells, so chunks share no
        // mutable state.
        std::vector<std::uint64_t> stack;
        for (std::size_t i = begin; i < end; ++i) {
            const Triangle& c = cells[i].corners;
            // One point can speak for the whole cell because the cells follow the topology's
            // boundary edges. Its elevation is 0 since only the presence of an offset is used, not
            // its value.
            const Vec3 q{(c[0].x + c[1].x + c[2].x) / 3.0, (c[0].y + c[1].y + c[2].y) / 3.0, 0.0};
            cells[i].on_topology = model::spatial::vertical_offset_to_surface(q, covering, stack).has_value();
        }
    });
    return cells;
}

Result<ShapeCellCoverage> triangulate_topology_boundary(std::span<const CutRing> rings, const TriangulationMesh& topology,
                                                        const TriangulationIndex& topology_index,
                                                        std::span<const TopologyBoundaryEdge> boundary_edges) {
    const auto& vertices = topology.vertices();
    Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
    auto extend = [&](const Vec3& p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    };
    for (const TopologyBoundaryEdge& e : boundary_edges) {
        // This pass checks every index, which lets the later add_segment loop use them unchecked.
        if (e[0] >= vertices.size() || e[1] >= vertices.size())
            invariant_failure("topology boundary edge refers to vertex {} of {}", std::max(e[0], e[1]), vertices.size());
        const Vec3& a = vertices[e[0]];
        const Vec3& b = vertices[e[1]];
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
            return fail("Topology boundary contains non-finite coordinates");
        extend(a);
        extend(b);
    }
    for (const CutRing& ring : rings)
        for (const Vec3& p : ring) extend(p);
    // The box starts inverted, and it stays so when there is neither a boundary edge nor a ring
    // point; this stops infinities from reaching the subtraction below.
    if (!(lo.x <= hi.x)) return fail("Shape cell coverage has no constraint geometry");

    cuts::BoxedCdtInput input(lo, hi.x - lo.x, hi.y - lo.y);
    for (const TopologyBoundaryEdge& e : boundary_edges)
        input.add_segment(model::plan(vertices[e[0]]), model::plan(vertices[e[1]]));
    // Rings do not repeat their first point, so the modulo closes them: in a ring of three, point
    // 2 is joined to point 0.
    for (const CutRing& ring : rings)
        for (std::size_t i = 0; i < ring.size(); ++i)
            input.add_segment(model::plan(ring[i]), model::plan(ring[(i + 1) % ring.size()]));
    const cuts::BoxedCdt cdt = VANTRIC_TRY(cuts::build_boxed_cdt(
        input, {"Shape cell coverage", "Boundary CDT bulk load failed: {}",
                "Boundary CDT dropped vertices unexpectedly during bulk load"}));
    const std::vector<cuts::PlanTriangle> faces = cuts::cdt_face_triangles(cdt);
    std::vector<RingEdgeBuckets> buckets;
    buckets.reserve(rings.size());
    for (const CutRing& ring : rings) buckets.push_back(build_ring_edge_buckets(ring));
    AssembledCells assembled =
        VANTRIC_TRY(assemble_coverage_cells(classify_shape_cells(faces, buckets, topology_index, topology)));
    return ShapeCellCoverage{std::move(assembled.cells), std::move(assembled.inside_cut_ring),
                             std::move(assembled.on_topology), std::move(assembled.index)};
}

}  // namespace vantric::triangulation_editing::merge
