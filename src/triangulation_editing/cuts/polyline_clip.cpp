/*
 * Clips a surface in plan against a set of triangles that tile the kept side of an outline. The
 * outline is tessellated and indexed once; that result is then read by parallel chunks of faces,
 * each filling its own mesh part. A face is cut by the kept triangles its box meets, and the
 * pieces are fanned back into triangles. The parts are joined in chunk order before the cancel
 * flag and the empty result are checked and the mesh is finished.
 */
#include "triangulation_editing/cuts/polyline_clip.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "model/polyline_geometry.h"
#include "model/robust_predicates.h"
#include "triangulation_editing/cuts/boxed_cdt.h"

namespace vantric::triangulation_editing::cuts {

namespace {

using model::spatial::clip_polygon_by_edge;
using model::spatial::fan_triangulate_points;

// The face's overlap with one triangle of the kept side (a convex clip by its three edges). A face whose
// corners all lie strictly outside one edge line has none; it is rejected before any polygon is built.
std::vector<Vec3> overlap_with_triangle(const Triangle& face, const Triangle& t) {
    // The winding of t decides which sign of the orientation test means outside, so triangles of
    // either winding can be used.
    const bool ccw = model::signed_plan_area(t) > 0.0;
    for (int e = 0; e < 3; ++e) {
        const Vec2 a = model::plan(t[e]), b = model::plan(t[(e + 1) % 3]);
        bool outside = true;
        for (const Vec3& p : face) {
            const int side = model::orient2d_sign(a, b, model::plan(p));
            // The test is strict: a corner exactly on the edge line has sign 0 and keeps the face
            // in play, leaving the decision to the clipping below.
            outside = outside && (ccw ? side < 0 : side > 0);
        }
        if (outside) return {};
    }
    // The face is the polygon being clipped and t lends just its plan edges, so the z = 0 of t
    // never reaches the result.
    std::vector<Vec3> polygon(face.begin(), face.end());
    // Clipping stops once fewer than three points remain; such a remainder is still returned, and
    // the caller has to check the size.
    for (int e = 0; e < 3 && polygon.size() > 2; ++e)
        polygon = clip_polygon_by_edge(polygon, model::plan(t[e]), model::plan(t[(e + 1) % 3]), ccw);
    return polygon;
}

}  // namespace

BoundaryTriangles build_boundary_triangles(const std::vector<Vec3>& boundary, PolylineClipMode mode) {
    BoundaryTriangles out;
    std::vector<Vec2> outline;
    outline.reserve(boundary.size());
    // Starting from an inverted infinite box lets the first point set both corners.
    out.box_min = {INFINITY, INFINITY};
    out.box_max = {-INFINITY, -INFINITY};
    for (const Vec3& p : boundary) {
        outline.push_back(model::plan(p));
        out.box_min = {std::min(out.box_min.x, p.x), std::min(out.box_min.y, p.y)};
        out.box_max = {std::max(out.box_max.x, p.x), std::max(out.box_max.y, p.y)};
    }
    const OutlineTessellation tessellation = tessellate_plan_outline(outline);
    auto keep = [&](const PlanTriangle& t) {
        const Triangle triangle{Vec3{t[0].x, t[0].y, 0.0}, Vec3{t[1].x, t[1].y, 0.0}, Vec3{t[2].x, t[2].y, 0.0}};
        // Slivers are dropped here because the later clipping reads a winding from the sign of the
        // area, which means nothing for a triangle without area.
        if (std::abs(model::signed_plan_area(triangle)) > 1e-18) out.triangles.push_back(triangle);
    };
    // The inside triangles are collected first in both modes, since they show whether the outline
    // encloses any area. Without this test, keep outside would go on with an outline that cuts
    // nothing.
    for (const PlanTriangle& t : tessellation.inside) keep(t);
    if (out.triangles.empty()) return out;  // no area inside: nothing to clip against
    if (mode == PolylineClipMode::KeepOutside) {
        out.triangles.clear();
        for (const PlanTriangle& t : tessellation.outside) keep(t);
    }
    if (out.triangles.empty()) return out;

    // Built after the list is final: index positions are used as subscripts into `triangles`, so
    // adding or reordering triangles later would break the lookup.
    auto index = index_of_triangles(out.triangles);
    if (!index) {
        // An empty list is what the caller tests before it uses the index, so a failed index must
        // also clear the triangles; otherwise the null pointer would be dereferenced.
        out.triangles.clear();  // nothing to clip against
        return out;
    }
    out.index = std::make_shared<const TriangulationIndex>(std::move(*index));
    return out;
}

// Needs a boundary with triangles, because the index is dereferenced without a check. It writes to
// nothing but its own part, which lets chunks run side by side.
MeshPart clip_face_chunk_by_boundary(const TriangulationMesh& mesh, std::size_t begin, std::size_t end,
                                     const BoundaryTriangles& boundary, PolylineClipMode mode) {
    MeshPart out;
    out.vertices.reserve(3 * (end - begin));
    out.faces.reserve(end - begin);
    const bool keep_inside = mode == PolylineClipMode::KeepInside;
    for (std::size_t i = begin; i < end; ++i) {
        const Triangle face = face_corners(mesh, mesh.faces()[i]);
        const PlanBounds b = plan_bounds(face);
        // The box is widened by 1e-4 on each side. With a box ending at x = 100, a face starting
        // at 100.00005 still goes through the exact clipping, while one starting at 100.0002 is
        // handled as outside.
        const bool overlaps = b.max_x >= boundary.box_min.x - 1e-4 && boundary.box_max.x + 1e-4 >= b.min_x &&
                              b.max_y >= boundary.box_min.y - 1e-4 && boundary.box_max.y + 1e-4 >= b.min_y;
        if (!overlaps) {
            if (!keep_inside) append_triangle(face, out.vertices, out.faces);
            continue;
        }
        // In keep outside mode a face near the outline is split along the tessellation too, so it
        // can come back in several pieces even if the outline never crosses it.
        for (std::uint64_t c : model::spatial::query_triangles_in_box(*boundary.index, b.min_x, b.min_y, b.max_x, b.max_y)) {
            std::vector<Vec3> piece = overlap_with_triangle(face, boundary.triangles[c]);
            if (piece.size() >= 3) fan_triangulate_points(piece, out.vertices, out.faces);
        }
    }
    return out;
}

CutJobResult clip_surface_by_polyline(const ClipInput& input, const std::atomic<bool>& cancel,
                                      const ProgressSink& progress) {
    const TriangulationMesh& mesh = *input.mesh;
    const bool keep_inside = input.mode == PolylineClipMode::KeepInside;
    const BoundaryTriangles boundary = build_boundary_triangles(input.boundary, input.mode);

    MeshPart result;
    if (!boundary.triangles.empty()) {
        const std::size_t n = mesh.faces().size();
        // One slot per chunk keeps the joined faces in input order, whichever chunk finishes
        // first, and needs no lock.
        std::vector<MeshPart> chunks(chunk_count_for(n));
        std::atomic<std::uint64_t> done{0};
        for_each_chunk(n, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
            chunks[chunk] = clip_face_chunk_by_boundary(mesh, begin, end, boundary, input.mode);
            const std::uint64_t count = end - begin;
            // `fetch_add` returns the count before this chunk, so each chunk tests its own stretch
            // of the total for a crossed step. Relaxed order is enough because the counter drives
            // nothing but progress.
            const std::uint64_t before = done.fetch_add(count, std::memory_order_relaxed);
            if (crossed_report_step(before, before + count, n)) {
                const double fraction = std::min(1.0, static_cast<double>(before + count) / std::max<double>(n, 1));
                report_progress(progress, 0.8 * fraction);
            }
        });
        result = join_mesh_parts(std::move(chunks));
    }
    // Read before the empty check, so a cancelled job reports the cancellation and not missing
    // geometry. An outline without area skips the loop above and ends in the error below, in both
    // modes.
    if (cancel.load(std::memory_order_relaxed)) return fail("{}", cancelled_message);
    if (result.faces.empty())
        return fail("No surface geometry falls {} the selected polyline", keep_inside ? "inside" : "outside");
    return finish_cut(input.name, std::move(result),
                      fmt::format("Clipped surface '{}' by polyline ({})", input.source_name,
                                  keep_inside ? "keep inside" : "keep outside"));
}

}  // namespace vantric::triangulation_editing::cuts
