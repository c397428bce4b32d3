#include "model/batter_berm.h"

#include <cmath>
#include <numbers>

#include "model/polyline_geometry.h"
#include "model/polyline_offset.h"
#include "model/ring_splitting.h"
#include "model/robust_predicates.h"

namespace vantric::model {

namespace {

struct Direction {
    Vec2 unit;    // (1, 0) for a degenerate segment
    Vec2 normal;  // left normal
};

Direction direction_of(const Vec3& from, const Vec3& to) {
    const Vec2 d = plan(to) - plan(from);
    const double ll = dot(d, d);
    const Vec2 u = ll > 1e-20 ? d * (1.0 / std::sqrt(ll)) : Vec2{1.0, 0.0};
    return {u, {-u.y, u.x}};
}

// Where the line through p along u meets the line through q along v; none when they are parallel.
std::optional<Vec2> line_meeting(Vec2 p, Vec2 u, Vec2 q, Vec2 v) {
    const double k = cross(u, v);
    if (orient2d_sign(u, v, {0.0, 0.0}) == 0 || std::abs(k) <= 1e-12 * length(u) * length(v)) return std::nullopt;
    return p + u * (cross(q - p, v) / k);
}

}  // namespace

bool batter_berm_parameters_valid(const BatterBermParameters& p) {
    return std::isfinite(p.berm_width) && p.berm_width > 0.0 && std::isfinite(p.bench_height) && p.bench_height > 0.0 &&
           std::isfinite(p.batter_angle) && p.batter_angle > 0.0 && p.batter_angle < 90.0;
}

std::vector<Vec3> build_batter_berm_polylines(std::span<const Vec3> points, bool closed, double d, double z_shift) {
    const std::size_t n = points.size();
    if (!closed || n <= 2) return offset_polyline_points(points, closed, d, z_shift);

    std::vector<Direction> segments(n);
    for (std::size_t i = 0; i < n; ++i) segments[i] = direction_of(points[i], points[(i + 1) % n]);

    std::vector<Vec3> out;
    out.reserve(n + n / 4);
    auto add = [&](Vec2 q, double z) {
        const Vec3 point{q.x, q.y, z};
        if (out.empty() || !(out.back() == point)) out.push_back(point);
    };
    for (std::size_t v = 0; v < n; ++v) {
        const Direction& a = segments[(v + n - 1) % n];
        const Direction& b = segments[v];
        const Vec2 p = plan(points[v]);
        const double z = points[v].z + z_shift;
        const Vec2 qa = p + a.normal * d;
        const Vec2 qb = p + b.normal * d;
        if (cross(a.unit, b.unit) * d < 0.0) {
            // The offset lines part at this corner: cut it square across the bisector, |d| from the vertex.
            const Vec2 sum = a.normal + b.normal;
            const double ls = length(sum);
            if (!(ls > 0.0)) continue;
            const Vec2 bisector = sum * (1.0 / ls);
            const Vec2 cut_point = p + bisector * d;
            const Vec2 cut_direction{-bisector.y, bisector.x};
            const auto xa = line_meeting(qa, a.unit, cut_point, cut_direction);
            const auto xb = line_meeting(qb, b.unit, cut_point, cut_direction);
            if (!xa || !xb) continue;
            if (std::abs(dot(*xb - *xa, cut_direction)) <= 1e-8) continue;
            add(*xa, z);
            add(*xb, z);
            continue;
        }
        const auto miter = line_meeting(qa, a.unit, qb, b.unit);
        if (miter && std::abs(d) >= 1e-10 && length(*miter - p) < 4.0 * std::abs(d)) {
            add(*miter, z);
        } else {
            add(qa, z);
            add(qb, z);
        }
    }
    if (out.size() > 1) {
        const Vec2 gap = plan(out.back()) - plan(out.front());
        if (dot(gap, gap) <= 1e-8) out.pop_back();
    }
    return out;
}

bool batter_berm_rings_nest(std::span<const Vec3> previous, std::span<const Vec3> next, bool closed) {
    if (!closed) return next.size() >= 2;
    if (previous.size() <= 2 || next.size() <= 2) return false;
    const double outer = signed_plan_area(previous);
    const double inner = signed_plan_area(next);
    if ((outer > 0.0) != (inner > 0.0) || outer == 0.0 || inner == 0.0) return false;
    if (!(std::abs(inner) < std::abs(outer) - 1e-9 * std::max(std::abs(outer), 1.0))) return false;
    std::vector<Vec2> ring;
    ring.reserve(previous.size());
    for (const Vec3& p : previous) ring.push_back(plan(p));
    const RingClassifier classifier(ring);
    const std::size_t n = next.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = plan(next[i]);
        const Vec2 b = plan(next[(i + 1) % n]);
        if (classifier.classify(a) == RingClass::Outside) return false;
        if (classifier.classify((a + b) * 0.5) == RingClass::Outside) return false;
    }
    return true;
}

BatterBermResult generate_batter_berm(std::span<const Vec3> points, bool closed, const BatterBermParameters& parameters) {
    BatterBermResult result;
    if (!batter_berm_parameters_valid(parameters) || points.empty()) return result;
    // Benches step inwards: to the left of an anticlockwise ring, to the right of a clockwise one or of an
    // open line.
    const double sign = closed && points.size() > 2 && signed_plan_area(points) > 0.0 ? 1.0 : -1.0;
    const double h = parameters.upward ? parameters.bench_height : -parameters.bench_height;
    const double t = std::tan(parameters.batter_angle * std::numbers::pi / 180.0);
    const double run = std::abs(t) < 1e-9 ? 0.0 : parameters.bench_height / t;
    const double w = parameters.berm_width;

    std::vector<Vec3> previous(points.begin(), points.end());
    std::size_t vertices = 0;
    for (std::size_t k = 1; k <= batter_berm_bench_cap; ++k) {
        const double kk = static_cast<double>(k);
        auto toe = split_ring_at_self_crossings(
            build_batter_berm_polylines(points, closed, sign * ((kk - 1.0) * w + kk * run), kk * h), closed);
        if (!batter_berm_rings_nest(previous, toe, closed)) break;
        auto berm = split_ring_at_self_crossings(
            build_batter_berm_polylines(points, closed, sign * kk * (w + run), kk * h), closed);
        if (!batter_berm_rings_nest(toe, berm, closed)) break;
        if (vertices + toe.size() + berm.size() > batter_berm_vertex_cap) break;
        vertices += toe.size() + berm.size();
        previous = berm;
        result.rings.push_back(std::move(toe));
        result.rings.push_back(std::move(berm));
        ++result.benches;
    }
    return result;
}

}  // namespace vantric::model
