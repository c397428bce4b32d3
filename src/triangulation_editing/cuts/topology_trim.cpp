#include "triangulation_editing/cuts/topology_trim.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "model/diagnostics.h"
#include "model/polyline_geometry.h"

namespace vantric::triangulation_editing::cuts {

namespace {

using model::spatial::ClipPoint;

struct ReferenceSurface {
    std::vector<Triangle> faces;  // the kept faces; their positions are the numbers in messages
    TriangulationIndex index;
};

Triangle flattened(const Triangle& t) { return {Vec3{t[0].x, t[0].y, 0.0}, Vec3{t[1].x, t[1].y, 0.0}, Vec3{t[2].x, t[2].y, 0.0}}; }

// Fails on the first pair of kept faces whose plan overlap has more area than the threshold.
Status check_single_valued(const ReferenceSurface& reference, double threshold) {
    for (std::size_t a = 0; a < reference.faces.size(); ++a) {
        const Triangle& A = reference.faces[a];
        for (std::uint64_t b : query_triangles_under(reference.index, A)) {
            if (b <= a) continue;
            const Triangle& B = reference.faces[b];
            // The overlap in plan alone: heights play no part in the clipping or in merging close points.
            // Taken without widening: widened, a face thinner than the widening lies wholly inside its
            // neighbour across their shared edge, and a sliver of a cut or merged surface reads as a fold.
            const std::vector<Vec3> overlap = model::spatial::intersect_triangles_xy(flattened(A), flattened(B), 0.0);
            if (overlap.size() < 3) continue;
            // About the polygon's first point: summed on mine coordinates, the products round off by about
            // 1e-4 m², and two faces that only share an edge would read as a fold of that size.
            const double area = std::abs(model::signed_plan_area(overlap));
            if (!(area > threshold)) continue;
            double largest = 0.0;
            Vec2 centroid{0.0, 0.0};
            auto difference = [&](double x, double y) {
                largest = std::max(largest, std::abs(plane_height_or_mean(A, x, y) - plane_height_or_mean(B, x, y)));
            };
            for (const Vec3& p : overlap) {
                difference(p.x, p.y);
                centroid = centroid + model::plan(p);
            }
            centroid = centroid * (1.0 / static_cast<double>(overlap.size()));
            difference(centroid.x, centroid.y);
            return fail(
                "Reference topology overlaps itself in XY and is not single-valued (triangles {} and {} overlap by "
                "{:.6f} square units with up to {:.6f} Z difference)",
                a, b, area, largest);
        }
    }
    return {};
}

}  // namespace

CutJobResult trim_surface_to_topology(const TrimInput& input, const std::atomic<bool>& cancel,
                                      const ProgressSink& progress) {
    const TriangulationMesh& reference_mesh = *input.reference;
    const TriangulationMesh& target = *input.target;
    if (reference_mesh.faces().empty()) return fail("Reference topology contains no faces");

    const auto& bounds = reference_mesh.bounds();
    const double extent = std::max(bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y);
    const double threshold = std::max(1e-14 * extent * extent, 1e-10);

    ReferenceSurface reference;
    std::size_t ignored = 0;
    for (const Face& f : reference_mesh.faces()) {
        const Triangle t = face_corners(reference_mesh, f);
        if (plan_area(t) > threshold) {
            reference.faces.push_back(t);
        } else {
            ++ignored;
        }
    }
    if (reference.faces.empty()) return fail("Reference topology must contain at least one non-vertical 2.5D face");
    reference.index = VANTRIC_TRY(index_of_triangles(reference.faces));

    if (Status single = check_single_valued(reference, threshold); !single) return fail(std::move(single).error());
    if (ignored > 0)
        model::report_user_message(
            MessageLevel::Warning, cuts_log_target,
            fmt::format("Ignored {} vertical or degenerate reference topology face(s) with no XY area", ignored));

    const bool keep_above = input.side == TrimSide::AtOrAbove;
    const float face_count = static_cast<float>(target.faces().size());
    MeshPart result;
    std::vector<model::spatial::ClipPoint> points;
    for (std::size_t i = 0; i < target.faces().size(); ++i) {
        if ((i & 0xFFF) == 0) report_progress(progress, 0.8f * std::min(1.0f, static_cast<float>(i) / face_count));
        const Triangle face = face_corners(target, target.faces()[i]);
        for (std::uint64_t r : query_triangles_under(reference.index, face)) {
            const Triangle& R = reference.faces[r];
            const std::vector<Vec3> overlap = model::spatial::intersect_triangles_xy(face, R);
            if (overlap.size() < 3) continue;
            points.clear();
            for (const Vec3& p : overlap) points.push_back({p.x, p.y, p.z, p.z - plane_height_or_mean(R, p.x, p.y)});
            const auto kept = model::spatial::clip_polygon_by_signed_distance(std::move(points), keep_above);
            model::spatial::fan_triangulate_polygon(kept, result.vertices, result.faces);
            points = {};
        }
    }
    if (cancel.load(std::memory_order_relaxed)) return fail("{}", cancelled_message);
    if (result.faces.empty())
        return fail("No surface geometry lies {} the topology within its XY coverage", keep_above ? "at or above" : "at or below");
    return finish_cut(input.name, std::move(result),
                      fmt::format("Trimmed surface '{}' to topology '{}' ({})", input.target_name, input.reference_name,
                                  keep_above ? "trim above" : "trim below"));
}

}  // namespace vantric::triangulation_editing::cuts
