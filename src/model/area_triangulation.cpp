#include "model/area_triangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/constrained_triangulation.h"
#include "model/plane_geometry.h"
#include "model/robust_predicates.h"

namespace vantric::model {

namespace {

// True when two ring edges cross each other properly at a point that is no vertex of the ring: adding the
// later edge as a constraint would cross the earlier constraint edge itself. Edges that meet in a point of
// the ring are split there by the triangulator and are not a crossing.
bool ring_edges_cross(std::span<const Vec2> ring) {
    const std::size_t n = ring.size();
    struct Edge {
        double min_x, max_x, min_y, max_y;
        std::size_t index;
    };
    std::vector<Edge> edges(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = ring[i], b = ring[(i + 1) % n];
        edges[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), i};
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.min_x < b.min_x; });
    for (std::size_t s = 0; s < n; ++s) {
        const Edge& e = edges[s];
        for (std::size_t r = s + 1; r < n && edges[r].min_x <= e.max_x; ++r) {
            const Edge& f = edges[r];
            if (f.min_y > e.max_y || f.max_y < e.min_y) continue;
            const Vec2 a = ring[e.index], b = ring[(e.index + 1) % n];
            const Vec2 c = ring[f.index], d = ring[(f.index + 1) % n];
            const int oc = orient2d_sign(a, b, c), od = orient2d_sign(a, b, d);
            const int oa = orient2d_sign(c, d, a), ob = orient2d_sign(c, d, b);
            if (oc * od >= 0 || oa * ob >= 0) continue;  // no proper crossing (adjacent edges never cross)
            const bool through_vertex = std::any_of(ring.begin(), ring.end(), [&](Vec2 v) {
                return orient2d_sign(a, b, v) == 0 && orient2d_sign(c, d, v) == 0;
            });
            if (!through_vertex) return true;
        }
    }
    return false;
}

std::optional<AreaTriangulation> triangulate_projected(const std::vector<Vec3>& points, const std::vector<Vec2>& flat) {
    // Crossing constraints are refused by our own check before insertion, so the triangulator never has to
    // construct an intersection point; should it ever be asked to, the constraint fails and the ring is refused.
    ConstrainedTriangulation cdt(CdtCrossings::refused);
    // All at once in spatial order: inserted one by one along the ring, each point would meet the long thin
    // triangles its predecessors left and cost far more on rings of many vertices.
    if (cdt.place(flat) != flat.size()) return std::nullopt;
    for (std::size_t i = 0; i < flat.size(); ++i)
        if (cdt.insert_placed(i) != i) return std::nullopt;  // two points projecting onto one
    if (ring_edges_cross(flat)) return std::nullopt;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const auto a = static_cast<std::uint32_t>(i), b = static_cast<std::uint32_t>((i + 1) % flat.size());
        if (!cdt.insert_constraint(a, b)) return std::nullopt;
    }
    if (cdt.vertex_count() != flat.size()) return std::nullopt;

    RingClassifier classifier(flat);
    AreaTriangulation result;
    std::vector<bool> used(points.size(), false);
    for (const triangulation::Face& corners : cdt.faces()) {
        const Vec2 centroid = (flat[corners[0]] + flat[corners[1]] + flat[corners[2]]) * (1.0 / 3.0);
        if (classifier.classify(centroid) == RingClass::Outside) continue;
        for (std::uint32_t c : corners) {
            result.triangles.push_back(c);
            used[c] = true;
        }
    }
    if (result.triangles.empty() || std::find(used.begin(), used.end(), false) != used.end()) return std::nullopt;
    result.points = points;
    return result;
}

}  // namespace

std::optional<AreaTriangulation> triangulate_closed_polyline(std::span<const PolyVertex> verts) {
    std::vector<Vec3> flattened = flatten_polyline(verts, true);
    std::vector<Vec3> points;
    points.reserve(flattened.size());
    for (const Vec3& p : flattened)
        if (points.empty() || !(p == points.back())) points.push_back(p);
    if (points.size() >= 2 && points.back() == points.front()) points.pop_back();
    if (points.size() < 3 || points.size() >= (std::uint64_t{1} << 32)) return std::nullopt;

    const PlaneBasis basis = polygon_plane_basis(points);
    std::vector<Vec2> flat(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 d = points[i] - basis.origin;
        flat[i] = {dot(basis.u, d), dot(basis.v, d)};
        if (!std::isfinite(flat[i].x) || !std::isfinite(flat[i].y)) return std::nullopt;
    }
    for (const Vec2& p : flat)
        if (cdt_coordinate_refusal(p.x) != nullptr || cdt_coordinate_refusal(p.y) != nullptr) return std::nullopt;

    try {
        return triangulate_projected(points, flat);
    } catch (const std::exception&) {
        // The triangulator refused the input (a precondition it could not satisfy).
        return std::nullopt;
    }
}

}  // namespace vantric::model
