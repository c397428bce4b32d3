/*
 * Finds the outline of a triangulated surface in two passes. The first pairs up face sides by
 * vertex index and keeps the unpaired ones; the second probes the plan on both sides of each of
 * those and drops the ones that have surface on both. The second pass needs the same mesh the
 * first one read, and an index over it, because the edges are indices into that mesh's vertices.
 */
#include "triangulation_editing/merge/topology_boundary.h"

#include <cmath>
#include <limits>

#include <tbb/parallel_sort.h>

#include "model/spatial/surface_overlay.h"

namespace vantric::triangulation_editing::merge {

std::vector<TopologyBoundaryEdge> naked_topology_edges(const TriangulationMesh& topology) {
    std::vector<std::uint64_t> packed;
    packed.reserve(topology.faces().size() * 3);
    for (const Face& f : topology.faces())
        for (int k = 0; k < 3; ++k) {
            // The smaller index goes in the high half, so both winding directions give one key:
            // sides 7-3 and 3-7 both become 3 << 32 | 7. Sorting then puts equal sides next to
            // each other.
            const std::uint32_t a = f[k], b = f[(k + 1) % 3];
            packed.push_back(a < b ? (std::uint64_t{a} << 32 | b) : (std::uint64_t{b} << 32 | a));
        }
    tbb::parallel_sort(packed.begin(), packed.end());
    std::vector<TopologyBoundaryEdge> out;
    for (std::size_t i = 0; i < packed.size();) {
        std::size_t j = i + 1;
        while (j < packed.size() && packed[j] == packed[i]) ++j;
        // Runs of two or more are dropped whole, so an edge shared by three faces is not naked
        // either.
        if (j - i == 1) out.push_back({packed[i] >> 32, packed[i] & 0xFFFFFFFFu});
        i = j;
    }
    return out;
}

bool point_covered_by_triangulation(const TriangulationIndex& index, const TriangulationMesh& mesh, Vec2 point,
                                    std::vector<std::uint64_t>& stack) {
    // Only the existence of an offset counts; its value, and so the height 0 given to the point,
    // is ignored.
    const SurfaceClipQuery query{0.0, &mesh, &index, true, false};
    return model::spatial::vertical_offset_to_surface({point.x, point.y, 0.0}, query, stack).has_value();
}

std::vector<TopologyBoundaryEdge> scan_topology_boundary_edges(const std::vector<TopologyBoundaryEdge>& naked,
                                                               const TriangulationMesh& topology,
                                                               const TriangulationIndex& topology_index) {
    // Bytes rather than vector<bool>, whose packed bits could not be written by several chunks at
    // once.
    std::vector<std::uint8_t> keep(naked.size(), 0);
    const auto& vertices = topology.vertices();
    cuts::for_each_chunk(naked.size(), [&](std::size_t, std::size_t begin, std::size_t end) {
        std::vector<std::uint64_t> stack;
        for (std::size_t i = begin; i < end; ++i) {
            const Vec2 a = model::plan(vertices[naked[i][0]]), b = model::plan(vertices[naked[i][1]]);
            const double length = model::length(b - a);
            // Written as a negation so that a NaN length is skipped too; the division below needs
            // a positive length.
            if (!(length > std::numeric_limits<double>::epsilon())) continue;
            const Vec2 m = (a + b) * 0.5;
            // For a = (0, 0) and b = (10, 0) the probes are (5, 0.001) and (5, -0.001).
            const Vec2 n{-(b.y - a.y) / length * 0.001, (b.x - a.x) / length * 0.001};
            keep[i] = !point_covered_by_triangulation(topology_index, topology, m + n, stack) ||
                      !point_covered_by_triangulation(topology_index, topology, m - n, stack);
        }
    });
    // Gathered serially after the parallel part, so the order does not depend on how chunks were
    // scheduled.
    std::vector<TopologyBoundaryEdge> out;
    for (std::size_t i = 0; i < naked.size(); ++i)
        if (keep[i]) out.push_back(naked[i]);
    return out;
}

}  // namespace vantric::triangulation_editing::merge
