#include "model/batter_berm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>

#include "model/polyline_geometry.h"
#include "model/polyline_offset.h"
#include "model/ring_splitting.h"
#include "model/robust_predicates.h"

namespace vantric::model {

namespace {

struct Direction {
    Vec2 unit;    // (1, 0) for a degenerate segment
    Vec2 normal;  // left normal
    bool has_length;
};

Direction direction_of(const Vec3& from, const Vec3& to) {
    const Vec2 d = plan(to) - plan(from);
    const double ll = dot(d, d);
    const Vec2 u = ll > 1e-20 ? d * (1.0 / std::sqrt(ll)) : Vec2{1.0, 0.0};
    return {u, {-u.y, u.x}, ll > 1e-20};
}

// Where the line through p along u meets the line through q along v; none when they are parallel.
std::optional<Vec2> line_meeting(Vec2 p, Vec2 u, Vec2 q, Vec2 v) {
    const double k = cross(u, v);
    if (orient2d_sign(u, v, {0.0, 0.0}) == 0 || std::abs(k) <= 1e-12 * length(u) * length(v)) return std::nullopt;
    return p + u * (cross(q - p, v) / k);
}

// The line a ring segment runs along, as it moves with the offset distance t: through origin + t·velocity,
// along direction (the way the segment runs while it still has length). A line with no velocity (a segment
// between points of corners that are not neighbours) does not move with the offset and never collapses.
struct RingLine {
    Vec2 origin;
    Vec2 velocity;
    Vec2 direction;
};

// A ring point as it moves with the offset distance: at t = 0 and at the full distance, linearly between.
struct MovingPoint {
    Vec2 start;
    Vec2 end;
    double z;
};

// An offset moves the two ends of a short source segment along its offset line towards each other; once
// they pass, the segment runs backwards and folds the ring into a spike outside the true offset, where no
// loop forms for the crossing split to cut off. So the offset is followed from 0 to its full distance: each
// segment whose ends meet on the way is dropped at that moment, in the order they meet, and the lines on
// either side of it carry on from their meeting point. A ring with fewer than three segments left has
// vanished.
std::vector<Vec3> remove_collapsed_segments(std::vector<MovingPoint> at, std::vector<RingLine> lines, double distance) {
    const std::size_t m = at.size();
    const double full = distance;
    auto position = [&](const MovingPoint& p, double t) { return p.start + (p.end - p.start) * (t / full); };
    std::vector<std::size_t> next(m), previous(m);
    for (std::size_t i = 0; i < m; ++i) {
        next[i] = (i + 1) % m;
        previous[i] = (i + m - 1) % m;
    }
    // When segment s runs backwards, no earlier than `now`; none when it keeps its length to the end.
    auto collapse = [&](std::size_t s, double now) -> std::optional<double> {
        const RingLine& line = lines[s];
        const double ll = length(line.direction);
        if (!(dot(line.velocity, line.velocity) > 0.0) || !(ll > 0.0)) return std::nullopt;
        const auto along = [&](double t) { return dot(position(at[next[s]], t) - position(at[s], t), line.direction) / ll; };
        const double at_end = along(full);
        if (!(at_end < -1e-9 * std::max(full, 1.0))) return std::nullopt;
        const double at_start = along(0.0);
        if (!(at_start > at_end)) return now;
        return std::clamp(full * at_start / (at_start - at_end), now, full);
    };
    struct Event {
        double t;
        std::size_t segment;
        std::uint64_t stamp;
        bool operator>(const Event& other) const {
            return t > other.t || (t == other.t && segment > other.segment);
        }
    };
    std::vector<std::uint64_t> stamp(m, 0);
    std::vector<Event> queue;
    auto schedule = [&](std::size_t s, double now) {
        if (const auto t = collapse(s, now)) {
            queue.push_back({*t, s, ++stamp[s]});
            std::push_heap(queue.begin(), queue.end(), std::greater<>{});
        } else {
            ++stamp[s];
        }
    };
    if (m >= 3 && full > 0.0)
        for (std::size_t i = 0; i < m; ++i) schedule(i, 0.0);
    std::vector<bool> gone(m, false);
    std::size_t left = m;
    auto line_at = [&](const RingLine& line, double t) { return line.origin + line.velocity * t; };
    while (!queue.empty()) {
        std::pop_heap(queue.begin(), queue.end(), std::greater<>{});
        const Event event = queue.back();
        queue.pop_back();
        const std::size_t s = event.segment;
        if (gone[s] || event.stamp != stamp[s]) continue;
        const std::size_t before = previous[s], after = next[s];
        const RingLine& a = lines[before];
        const RingLine& b = lines[after];
        const auto start = line_meeting(line_at(a, 0.0), a.direction, line_at(b, 0.0), b.direction);
        const auto end = line_meeting(line_at(a, full), a.direction, line_at(b, full), b.direction);
        if (!start || !end) continue;
        // Segment s goes; its start becomes the meeting point, at the mean height of the two ends it joins,
        // and takes the line of the segment after it.
        at[s] = {*start, *end, (at[s].z + at[after].z) * 0.5};
        lines[s] = lines[after];
        next[s] = next[after];
        previous[next[after]] = s;
        gone[after] = true;
        ++stamp[after];
        if (--left < 3) return {};
        schedule(before, event.t);
        schedule(s, event.t);
    }
    // The ring from its first remaining point, without repeats of a point.
    std::vector<Vec3> ring;
    ring.reserve(left);
    if (m == 0) return ring;
    std::size_t start = 0;
    while (gone[start]) ++start;
    std::size_t i = start;
    do {
        const Vec3 point{at[i].end.x, at[i].end.y, at[i].z};
        if (ring.empty() || !(ring.back() == point)) ring.push_back(point);
        i = next[i];
    } while (i != start);
    if (ring.size() > 1) {
        const Vec2 gap = plan(ring.back()) - plan(ring.front());
        if (dot(gap, gap) <= 1e-8) ring.pop_back();
    }
    return ring;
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

    // Each ring point remembers its corner, so that the segment leaving it can be told to run along a source
    // segment's offset line, along its corner's own cut or bevel, or along neither.
    struct RingPoint {
        Vec3 point;
        std::size_t corner;
        std::optional<RingLine> corner_line;  // the cut or bevel leaving it inside its corner
    };
    const double sigma = d < 0.0 ? -1.0 : 1.0;
    std::vector<RingPoint> out;
    out.reserve(n + n / 4);
    auto add = [&](Vec2 q, double z, std::size_t corner, std::optional<RingLine> line = std::nullopt) {
        out.push_back({{q.x, q.y, z}, corner, line});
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
            const double across = dot(*xb - *xa, cut_direction);
            if (std::abs(across) <= 1e-8) continue;
            add(*xa, z, v, RingLine{p, bisector * sigma, across > 0.0 ? cut_direction : cut_direction * -1.0});
            add(*xb, z, v);
            continue;
        }
        const auto miter = line_meeting(qa, a.unit, qb, b.unit);
        if (miter && std::abs(d) >= 1e-10 && length(*miter - p) < 4.0 * std::abs(d)) {
            add(*miter, z, v);
        } else if (qa == qb) {
            add(qa, z, v);  // a straight corner: one line runs on through it
        } else {
            add(qa, z, v, RingLine{p, a.normal * sigma, (b.normal - a.normal) * sigma});
            add(qb, z, v);
        }
    }

    const std::size_t m = out.size();
    std::vector<RingLine> lines(m);
    for (std::size_t i = 0; i < m; ++i) {
        const RingPoint& from = out[i];
        const RingPoint& to = out[(i + 1) % m];
        const std::size_t v = from.corner;
        if (from.corner_line) {
            lines[i] = *from.corner_line;
        } else if (to.corner == (v + 1) % n && segments[v].has_length) {
            lines[i] = {plan(points[v]), segments[v].normal * sigma, segments[v].unit};
        } else {
            lines[i] = {plan(from.point), {0.0, 0.0}, plan(to.point) - plan(from.point)};
        }
    }
    // Every point of a corner starts from the corner's vertex and moves out in proportion to the distance.
    std::vector<MovingPoint> at(m);
    for (std::size_t i = 0; i < m; ++i) at[i] = {plan(points[out[i].corner]), plan(out[i].point), out[i].point.z};
    return remove_collapsed_segments(std::move(at), std::move(lines), std::abs(d));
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
