#include "triangulation_editing/merge/shape_emit.h"

#include <algorithm>

#include "triangulation_editing/merge/shape_clip.h"

namespace vantric::triangulation_editing::merge {

namespace {

// The part of a face over one cell of a coverage. The cells tile the plane, so the part is taken without
// the widening of a cut against a single triangle: widened, the parts over two neighbouring cells overlap
// along their shared edge, and the merged surface would cover those strips twice.
std::vector<Vec3> cell_piece(const Triangle& face, const Triangle& cell) {
    return model::spatial::intersect_triangles_xy(face, cell, 0.0);
}

enum class Vote { Keep, Straddle, Drop };

// Whether the piece lies on the retained side of the topology, asked at its points and its centroid;
// points without topology under them do not vote.
Vote vote_on_piece(const std::vector<Vec3>& piece, const SurfaceClipQuery& query, std::vector<std::uint64_t>& stack) {
    bool keep = false, drop = false;
    Vec3 centroid{0.0, 0.0, 0.0};
    auto ask = [&](const Vec3& p) {
        auto h = model::spatial::vertical_offset_to_surface(p, query, stack);
        if (!h) return;
        if (query.above ? *h >= -1e-9 : *h <= 1e-9) {
            keep = true;
        } else {
            drop = true;
        }
    };
    for (const Vec3& p : piece) {
        ask(p);
        centroid = centroid + p;
    }
    ask(centroid * (1.0 / static_cast<double>(piece.size())));
    if (!keep) return Vote::Drop;
    return drop ? Vote::Straddle : Vote::Keep;
}

}  // namespace

MeshPart emit_shape_faces(std::span<const SolidFace> faces, std::size_t begin, std::size_t end,
                          std::span<const Vec3> vertices, std::span<const std::uint8_t> closure_cap_mask,
                          const ShapeCellCoverage& coverage, const SurfaceClipQuery& query) {
    MeshPart out;
    std::vector<std::uint64_t> stack;
    for (std::size_t f = begin; f < end; ++f) {
        if (is_masked(closure_cap_mask, f)) continue;
        const Triangle face = solid_face_corners(faces, f, vertices);
        if (!(cuts::plan_area(face) > 1e-10)) continue;
        const std::size_t vertex_count = out.vertices.size(), face_count = out.faces.size();
        for (std::uint64_t c : cuts::query_triangles_under(coverage.index, face)) {
            const std::vector<Vec3> piece = cell_piece(face, coverage.cells[c]);
            if (piece.size() <= 2) continue;
            if (coverage.inside_cut_ring[c]) {
                model::spatial::fan_triangulate_points(piece, out.vertices, out.faces);
                continue;
            }
            if (!coverage.on_topology[c]) continue;
            const Vote vote = vote_on_piece(piece, query, stack);
            if (vote == Vote::Keep) {
                model::spatial::fan_triangulate_points(piece, out.vertices, out.faces);
            } else if (vote == Vote::Straddle) {
                ShapeClipChunk scratch;
                for (std::size_t i = 1; i + 1 < piece.size(); ++i) {
                    const Triangle fan{piece[0], piece[i], piece[i + 1]};
                    if (cuts::plan_area(fan) > 1e-10)
                        model::spatial::clip_triangle_against_surface(fan, query, scratch, stack);
                }
                cuts::append_mesh_lists(std::move(scratch.vertices), scratch.faces, out);
            }
        }
        keep_whole_face_if_covered(face, vertex_count, face_count, out.vertices, out.faces);
    }
    return out;
}

std::vector<TopologyFragment> clip_topology_fragments(const TriangulationMesh& topology, std::size_t begin,
                                                      std::size_t end, const CutRingCoverage& coverage,
                                                      const FragmentProgress& progress) {
    std::vector<TopologyFragment> out;
    for (std::size_t f = begin; f < end; ++f) {
        const Triangle face = cuts::face_corners(topology, topology.faces()[f]);
        const std::vector<std::uint64_t> cells = cuts::query_triangles_under(coverage.index, face);
        const bool reaches_inside = std::any_of(cells.begin(), cells.end(), [&](std::uint64_t c) {
            return coverage.inside_cut_ring[c] &&
                   cell_piece(face, coverage.cells[c]).size() > 2;
        });
        if (!reaches_inside) continue;
        TopologyFragment fragment{f, {}};
        for (std::uint64_t c : cells) {
            if (coverage.inside_cut_ring[c]) continue;
            const std::vector<Vec3> piece = cell_piece(face, coverage.cells[c]);
            // Every triangle with any area stays: the unwidened pieces no longer overlap their neighbours, so
            // a tiny piece left out (where a cell's edge passes microns from a corner of the face) would leave
            // a hole in the surface.
            for (std::size_t i = 1; i + 1 < piece.size(); ++i) {
                const Vec3 w = model::cross(piece[i] - piece[0], piece[i + 1] - piece[0]);
                if (model::dot(w, w) > 0.0) fragment.triangles.push_back({piece[0], piece[i], piece[i + 1]});
            }
        }
        out.push_back(std::move(fragment));
    }
    if (progress.done != nullptr) {
        const std::uint64_t count = end - begin;
        const std::uint64_t before = progress.done->fetch_add(count, std::memory_order_relaxed);
        if (cuts::crossed_report_step(before, before + count, progress.total))
            progress.span.report(std::min(1.0, static_cast<double>(before + count) / static_cast<double>(std::max<std::uint64_t>(progress.total, 1))));
    }
    return out;
}

}  // namespace vantric::triangulation_editing::merge
