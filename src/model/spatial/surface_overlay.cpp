/*
 * Measures a point's height against a topology surface and cuts a shell triangle to the side of it
 * that is wanted. Both queries walk the index over a plan rectangle, drop faces with too little
 * plan area, and compare heights with the face's plane through barycentric weights. The cut works
 * face by face: overlap in plan, signed height per point, clip at zero, then seam edges and faces.
 * Results are appended, so one output can gather many shell triangles.
 */
#include "model/spatial/surface_overlay.h"

#include "model/spatial/index_walk.h"

#include <algorithm>
#include <cmath>

namespace vantric::model::spatial {

namespace {

struct Barycentric {
    double l0, l1, l2;
};

// Plan barycentric weights of (px, py) in the face, or nothing for a face without plan extent.
std::optional<Barycentric> barycentric(const Triangle& c, double px, double py) {
    // Twice the signed plan area; its sign cancels in the divisions, so either winding works. For
    // corners (0,0), (4,0), (0,4) it is 16, and point (1,1) gets weights 0.5, 0.25, 0.25.
    const double d = (c[1].y - c[2].y) * (c[0].x - c[2].x) + (c[2].x - c[1].x) * (c[0].y - c[2].y);
    if (std::abs(d) < 1e-12) return std::nullopt;
    const double l0 = ((c[1].y - c[2].y) * (px - c[2].x) + (c[2].x - c[1].x) * (py - c[2].y)) / d;
    const double l1 = ((c[2].y - c[0].y) * (px - c[2].x) + (c[0].x - c[2].x) * (py - c[2].y)) / d;
    return Barycentric{l0, l1, 1.0 - l0 - l1};
}

double plane_height(const Triangle& c, const Barycentric& b) { return b.l2 * c[2].z + (b.l0 * c[0].z + b.l1 * c[1].z); }

}  // namespace

std::optional<double> vertical_offset_to_surface(const Vec3& point, const SurfaceOverlayQuery& query,
                                                 std::vector<std::uint64_t>& stack) {
    std::optional<double> result;
    detail::walk_plan_rectangle(*query.index, plan(point), plan(point), stack, [&](std::uint32_t face) {
        auto corners = face_corners_if_xy_area_above(*query.mesh, face, query.min_face_area);
        if (!corners) return;
        auto weights = barycentric(*corners, point.x, point.y);
        // The slack lets a point on a shared edge count for both faces. NaN weights pass these
        // comparisons and are dropped by the offset test below.
        if (!weights || weights->l0 < -1e-9 || weights->l1 < -1e-9 || weights->l2 < -1e-9) return;
        const double offset = point.z - plane_height(*corners, *weights);
        if (std::isnan(offset)) return;
        if (!result || (query.above ? offset < *result : offset > *result)) result = offset;
    });
    return result;
}

void clip_triangle_against_surface(const Triangle& shell, const SurfaceOverlayQuery& query,
                                   SurfaceOverlayOutput& output, std::vector<std::uint64_t>& stack) {
    const Vec2 lo{std::min({shell[0].x, shell[1].x, shell[2].x}), std::min({shell[0].y, shell[1].y, shell[2].y})};
    const Vec2 hi{std::max({shell[0].x, shell[1].x, shell[2].x}), std::max({shell[0].y, shell[1].y, shell[2].y})};
    detail::walk_plan_rectangle(*query.index, lo, hi, stack, [&](std::uint32_t face) {
        auto corners = face_corners_if_xy_area_above(*query.mesh, face, query.min_face_area);
        if (!corners) return;
        // The default widening lets overlap points fall slightly outside the face, where a weight
        // turns negative and the plane is extrapolated.
        std::vector<Vec3> over = intersect_triangles_xy(shell, *corners);
        if (over.size() <= 2) return;

        const double mean_height = (corners->at(0).z + corners->at(1).z + corners->at(2).z) / 3.0;
        std::vector<ClipPoint> points;
        points.reserve(over.size());
        for (const Vec3& p : over) {
            auto weights = barycentric(*corners, p.x, p.y);
            // A face can pass the area filter and still be too thin for weights; its mean corner
            // height then stands in.
            const double surface = weights ? plane_height(*corners, *weights) : mean_height;
            points.push_back({p.x, p.y, p.z, p.z - surface});
        }
        std::vector<ClipPoint> part = clip_polygon_by_signed_distance(std::move(points), query.above);
        emit_ring_edges(part, output.edges);
        if (query.emit_faces) {
            fan_triangulate_polygon(part, output.vertices, output.faces);
        } else if (part.size() >= 3) {
            // Never cleared here, so it stays set across calls sharing this output.
            output.found = true;
        }
    });
}

void emit_ring_edges(std::span<const ClipPoint> ring, std::vector<Edge3>& edges) {
    const std::size_t n = ring.size();
    if (n < 2) return;
    auto on_face = [](const ClipPoint& p) { return std::abs(p.w) <= 1e-8; };
    // A coplanar overlap has no crossing line, so its outline is not a seam.
    if (std::all_of(ring.begin(), ring.end(), on_face)) return;
    for (std::size_t i = 0; i < n; ++i) {
        const ClipPoint& a = ring[i];
        const ClipPoint& b = ring[(i + 1) % n];
        if (!on_face(a) || !on_face(b)) continue;
        const Vec3 pa{a.x, a.y, a.z}, pb{b.x, b.y, b.z};
        // Squared length: edges of 1e-8 or shorter are dropped.
        if (dot(pb - pa, pb - pa) > 1e-16) edges.push_back({pa, pb});
    }
}

}  // namespace vantric::model::spatial
