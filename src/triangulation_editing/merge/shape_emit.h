// The two kinds of faces the merged surface is made of besides the solid's vertical pieces: the solid's
// non-vertical faces cut along the shape cells and kept where they belong to the merged surface, and the
// topology faces that reach into the cut rings, cut along the cut-ring cells and kept outside the rings.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

#include "triangulation_editing/merge/cut_rings.h"
#include "triangulation_editing/merge/shape_cells.h"

namespace vantric::triangulation_editing::merge {

// The solid faces [begin, end) that are neither caps nor vertical, cut along the cells under them: pieces
// over cells inside a cut ring are kept; pieces over cells on the topology are kept when on the retained
// side of it (clipped along it when they straddle it; `query` emits faces); other pieces are dropped.
MeshPart emit_shape_faces(std::span<const SolidFace> faces, std::size_t begin, std::size_t end,
                          std::span<const Vec3> vertices, std::span<const std::uint8_t> closure_cap_mask,
                          const ShapeCellCoverage& coverage, const SurfaceClipQuery& query);

// A topology face that a cut ring reaches, replaced by its pieces over cells outside the rings (possibly
// none, which removes the face).
struct TopologyFragment {
    std::uint64_t face = 0;
    std::vector<Triangle> triangles;
};

// The fragment phase's progress: its span of the job, the shared done counter and the topology face count.
struct FragmentProgress {
    ProgressSpan span;
    std::atomic<std::uint64_t>* done = nullptr;
    std::uint64_t total = 0;
};

// The fragments of the topology faces [begin, end), in face order; reports min(1, done / total) when the
// done counter crosses a multiple of 4096 or reaches the total.
std::vector<TopologyFragment> clip_topology_fragments(const TriangulationMesh& topology, std::size_t begin,
                                                      std::size_t end, const CutRingCoverage& coverage,
                                                      const FragmentProgress& progress);

}  // namespace vantric::triangulation_editing::merge
