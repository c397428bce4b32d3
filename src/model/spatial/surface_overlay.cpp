#include "model/spatial/surface_overlay.h"

#include <algorithm>
#include <cmath>

namespace vantric::model::spatial {

namespace {

// Visits, in walk order, every face whose plan box meets the rectangle widened by 1e-4 (world coordinates).
template <typename Visit>
void walk_faces(const TriangulationIndex& index, Vec2 lo_world, Vec2 hi_world, std::vector<std::uint64_t>& stack,
                Visit visit) {
    stack.clear();
    if (index.nodes.empty()) return;
    const Vec2 lo{lo_world.x - index.centre.x - 1e-4, lo_world.y - index.centre.y - 1e-4};
    const Vec2 hi{hi_world.x - index.centre.x + 1e-4, hi_world.y - index.centre.y + 1e-4};
    auto outside = [&](float min_x, float min_y, float max_x, float max_y) {
        return double(min_x) > hi.x || double(max_x) < lo.x || double(min_y) > hi.y || double(max_y) < lo.y;
    };
    stack.push_back(0);
    while (!stack.empty()) {
        const std::uint64_t at = stack.back();
        stack.pop_back();
        const IndexNode& node = index.nodes[at];
        if (outside(node.min[0], node.min[1], node.max[0], node.max[1])) continue;
        if (!node.is_leaf()) {
            stack.push_back(node.link);
            stack.push_back(at + 1);
            continue;
        }
        for (std::uint32_t i = node.link; i < node.link + node.count; ++i) {
            const std::uint32_t face = index.items[i];
            const PlanBox& box = index.face_boxes[face];
            if (!outside(box[0], box[1], box[2], box[3])) visit(face);
        }
    }
}

struct Barycentric {
    double l0, l1, l2;
};

// Plan barycentric weights of (px, py) in the face, or nothing for a face without plan extent.
std::optional<Barycentric> barycentric(const Triangle& c, double px, double py) {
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
    walk_faces(*query.index, plan(point), plan(point), stack, [&](std::uint32_t face) {
        auto corners = face_corners_if_xy_area_above(*query.mesh, face, query.min_face_area);
        if (!corners) return;
        auto weights = barycentric(*corners, point.x, point.y);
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
    walk_faces(*query.index, lo, hi, stack, [&](std::uint32_t face) {
        auto corners = face_corners_if_xy_area_above(*query.mesh, face, query.min_face_area);
        if (!corners) return;
        std::vector<Vec3> over = intersect_triangles_xy(shell, *corners);
        if (over.size() <= 2) return;

        const double mean_height = (corners->at(0).z + corners->at(1).z + corners->at(2).z) / 3.0;
        std::vector<ClipPoint> points;
        points.reserve(over.size());
        for (const Vec3& p : over) {
            auto weights = barycentric(*corners, p.x, p.y);
            const double surface = weights ? plane_height(*corners, *weights) : mean_height;
            points.push_back({p.x, p.y, p.z, p.z - surface});
        }
        std::vector<ClipPoint> part = clip_polygon_by_signed_distance(std::move(points), query.above);
        emit_ring_edges(part, output.edges);
        if (query.emit_faces) {
            fan_triangulate_polygon(part, output.vertices, output.faces);
        } else if (part.size() >= 3) {
            output.found = true;
        }
    });
}

void emit_ring_edges(std::span<const ClipPoint> ring, std::vector<Edge3>& edges) {
    const std::size_t n = ring.size();
    if (n < 2) return;
    auto on_face = [](const ClipPoint& p) { return std::abs(p.w) <= 1e-8; };
    if (std::all_of(ring.begin(), ring.end(), on_face)) return;
    for (std::size_t i = 0; i < n; ++i) {
        const ClipPoint& a = ring[i];
        const ClipPoint& b = ring[(i + 1) % n];
        if (!on_face(a) || !on_face(b)) continue;
        const Vec3 pa{a.x, a.y, a.z}, pb{b.x, b.y, b.z};
        if (dot(pb - pa, pb - pa) > 1e-16) edges.push_back({pa, pb});
    }
}

}  // namespace vantric::model::spatial
