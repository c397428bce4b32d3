#include "model/spatial/plan_polygons.h"

#include <algorithm>
#include <cmath>

#include "model/robust_predicates.h"

namespace vantric::model::spatial {

namespace {

// Signed plan distance of p from the directed edge a -> b, positive on the left; exact in sign.
double signed_distance(Vec2 a, Vec2 b, Vec2 p) { return orient2d(a, b, p) / length(b - a); }

// The crossing rule shared by the clippers: walking each point after its predecessor, a change of side
// inserts the point where the value is zero, then an inside point is kept.
template <typename Point, typename Inside, typename Value, typename Between>
std::vector<Point> clip_walk(const std::vector<Point>& polygon, Inside inside, Value value, Between between) {
    std::vector<Point> out;
    if (polygon.empty()) return out;
    out.reserve(polygon.size() + 2);
    const Point* q = &polygon.back();
    for (const Point& p : polygon) {
        const double vq = value(*q), vp = value(p);
        const bool iq = inside(vq, *q), ip = inside(vp, p);
        if (iq != ip && std::abs(vq - vp) > 1e-20) out.push_back(between(*q, p, std::clamp(vq / (vq - vp), 0.0, 1.0)));
        if (ip) out.push_back(p);
        q = &p;
    }
    return out;
}

Vec3 lerp(const Vec3& q, const Vec3& p, double t) { return p * t + q * (1.0 - t); }

// Drops points within 1e-10 of the point kept before them, then the last when it is that close to the first.
void merge_close_points(std::vector<Vec3>& polygon) {
    auto close = [](const Vec3& a, const Vec3& b) { return dot(a - b, a - b) <= 1e-20; };
    std::vector<Vec3> kept;
    kept.reserve(polygon.size());
    for (const Vec3& p : polygon)
        if (kept.empty() || !close(p, kept.back())) kept.push_back(p);
    if (kept.size() >= 2 && close(kept.back(), kept.front())) kept.pop_back();
    polygon = std::move(kept);
}

// Projections of all six corners on the normal of an edge; true when the triangles lie more than 1e-4
// apart across it.
bool separated_across(const Vec3& s, const Vec3& e, const Triangle& a, const Triangle& b) {
    const double ux = e.x - s.x, uy = e.y - s.y;
    const double l2 = ux * ux + uy * uy;
    if (l2 <= 2.220446049250313e-16) return false;
    auto range = [&](const Triangle& t) {
        double lo = INFINITY, hi = -INFINITY;
        for (const Vec3& p : t) {
            const double v = (p.y - s.y) * ux - (p.x - s.x) * uy;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return std::pair{lo, hi};
    };
    const auto [min_a, max_a] = range(a);
    const auto [min_b, max_b] = range(b);
    double gap = 0.0;
    if (max_a < min_b) gap = min_b - max_a;
    else if (min_a > max_b) gap = min_a - max_b;
    else return false;
    return gap * gap > 1e-8 * l2;
}

void append_fan(std::size_t count, auto point_at, std::vector<Vec3>& vertices, std::vector<triangulation::Face>& faces) {
    if (count < 3) return;
    const auto base = static_cast<std::uint32_t>(vertices.size());
    for (std::size_t i = 0; i < count; ++i) vertices.push_back(point_at(i));
    const Vec3 p0 = point_at(0);
    for (std::size_t j = 1; j + 1 < count; ++j) {
        const Vec3 w = cross(point_at(j) - p0, point_at(j + 1) - p0);
        if (dot(w, w) > 1e-20)
            faces.push_back({base, base + static_cast<std::uint32_t>(j), base + static_cast<std::uint32_t>(j + 1)});
    }
}

}  // namespace

std::optional<Triangle> face_corners_if_xy_area_above(const triangulation::TriangulationMesh& mesh, std::size_t face,
                                                      double min_area) {
    if (face >= mesh.faces().size()) return std::nullopt;
    const auto& f = mesh.faces()[face];
    const Triangle t{mesh.vertices()[f[0]], mesh.vertices()[f[1]], mesh.vertices()[f[2]]};
    const double area = std::abs(cross(plan(t[1]) - plan(t[0]), plan(t[2]) - plan(t[0]))) * 0.5;
    if (!(area > min_area)) return std::nullopt;
    return t;
}

std::vector<Vec3> intersect_triangles_xy(const Triangle& a, const Triangle& b, double widening) {
    for (const Triangle* t : {&a, &b})
        for (int i = 0; i < 3; ++i)
            if (separated_across((*t)[i], (*t)[(i + 1) % 3], a, b)) return {};

    const double flip = orient2d(plan(b[0]), plan(b[1]), plan(b[2])) > 0.0 ? 1.0 : -1.0;
    std::vector<Vec3> polygon(a.begin(), a.end());
    for (int i = 0; i < 3; ++i) {
        const Vec2 s = plan(b[i]), e = plan(b[(i + 1) % 3]);
        const Vec2 along = e - s;
        const double edge_length = length(along);
        // A point up to the widening outside the edge counts as inside only beside the edge itself, not
        // beyond its ends: at an acute corner of B the bands of its two edges otherwise reach far past the
        // corner (half a metre at a corner of a hundredth of a degree), and the overlaps of A with two
        // neighbouring triangles then overlap each other by as much.
        auto inside = [&](double v, const Vec3& p) {
            if (v >= 0.0) return true;
            if (v < -widening) return false;
            const double t = dot(plan(p) - s, along) / edge_length;
            return t >= -widening && t <= edge_length + widening;
        };
        polygon = clip_walk(polygon, inside, [&](const Vec3& p) { return flip * orient2d(s, e, plan(p)) / edge_length; }, lerp);
        merge_close_points(polygon);
        if (polygon.size() < 3) return {};
    }
    return polygon;
}

std::vector<Vec3> clip_polygon_by_edge(const std::vector<Vec3>& polygon, Vec2 a, Vec2 b, bool keep_left) {
    const bool degenerate = dot(b - a, b - a) == 0.0;
    const double side = keep_left ? 1.0 : -1.0;
    std::vector<Vec3> out = clip_walk(
        polygon, [](double v, const Vec3&) { return v >= 0.0; },
        [&](const Vec3& p) { return degenerate ? 0.0 : side * signed_distance(a, b, plan(p)); }, lerp);
    merge_close_points(out);
    return out;
}

std::vector<ClipPoint> clip_polygon_by_signed_distance(std::vector<ClipPoint> polygon, bool keep_high) {
    return clip_walk(
        polygon, [&](double w, const ClipPoint&) { return keep_high ? w >= -1e-9 : w <= 1e-9; },
        [](const ClipPoint& p) { return p.w; },
        [](const ClipPoint& q, const ClipPoint& p, double t) {
            return ClipPoint{p.x * t + q.x * (1.0 - t), p.y * t + q.y * (1.0 - t), p.z * t + q.z * (1.0 - t), 0.0};
        });
}

void fan_triangulate_points(const std::vector<Vec3>& polygon, std::vector<Vec3>& vertices,
                            std::vector<triangulation::Face>& faces) {
    append_fan(polygon.size(), [&](std::size_t i) { return polygon[i]; }, vertices, faces);
}

void fan_triangulate_polygon(const std::vector<ClipPoint>& polygon, std::vector<Vec3>& vertices,
                             std::vector<triangulation::Face>& faces) {
    append_fan(polygon.size(), [&](std::size_t i) { return Vec3{polygon[i].x, polygon[i].y, polygon[i].z}; },
               vertices, faces);
}

}  // namespace vantric::model::spatial
