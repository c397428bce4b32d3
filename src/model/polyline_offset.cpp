/*
 * Moves a flattened polyline sideways in plan, either by a fixed distance or by the distance a
 * gradient needs to reach a target height. The side is chosen once for the whole polyline from a
 * reference point, then each vertex is placed from the normals of the segments next to it. Output
 * vertex v always belongs to input vertex v, and the optional collision step relies on that
 * pairing to shorten each vertex's move at the first surface it meets.
 */
#include "model/polyline_offset.h"

#include <cmath>
#include <limits>

#include "model/polyline_geometry.h"
#include "model/robust_predicates.h"

namespace vantric::model {

namespace {

constexpr double degenerate_length = 1e-10;
constexpr double miter_limit = 4.0;  // a join farther than this many offset distances from its vertex is bevelled

struct Segment {
    Vec2 direction;  // unit plan direction, (1, 0) for a degenerate segment
    Vec2 normal;     // left normal
    double length = 0.0;
};

// Segment i starts at point i, and a closed chain has one more that returns to the first point. An
// open chain needs at least one point, or n - 1 would wrap around; both callers return early below
// two points.
std::vector<Segment> segments_of(std::span<const Vec3> points, bool closed) {
    const std::size_t n = points.size();
    const std::size_t m = closed ? n : n - 1;
    std::vector<Segment> segments(m);
    for (std::size_t i = 0; i < m; ++i) {
        const Vec2 d = plan(points[(i + 1) % n]) - plan(points[i]);
        const double l = length(d);
        const Vec2 u = l > degenerate_length ? d * (1.0 / l) : Vec2{1.0, 0.0};
        segments[i] = {u, {-u.y, u.x}, l};
    }
    return segments;
}

// Where the offset lines of segments a and b meet near vertex v (relative mode).
Vec2 join_point(const Vec3& vertex, const Vec3& start_a, const Segment& a, const Vec3& start_b, const Segment& b,
                double distance) {
    // Any point on each offset line will do for the intersection, so the segments' start points
    // are used.
    const Vec2 qa = plan(start_a) + a.normal * distance;
    const Vec2 qb = plan(start_b) + b.normal * distance;
    // The midpoint between the end of the first offset segment and the start of the second. For
    // (0,0), (10,0), (10,10) at distance 1 these are (10,1) and (9,0), giving (9.5,0.5), whereas
    // the miter below is (9,1).
    const Vec2 bevel = ((qa + a.direction * a.length) + qb) * 0.5;
    const double k = cross(a.direction, b.direction);
    const int sign = orient2d_sign(a.direction, b.direction, {0.0, 0.0});
    // The cross product is the divisor below, so nearly parallel directions must leave here. Going
    // straight on, the bevel is the vertex moved along the shared normal; for an exact reversal
    // the normals cancel and it is the vertex itself.
    if (sign == 0 || std::abs(k) <= 1e-12 * length(a.direction) * length(b.direction)) return bevel;
    const Vec2 miter = qa + a.direction * (cross(qb - qa, b.direction) / k);
    // The miter reaches the distance divided by the cosine of half the turn, so a limit of 4 takes
    // effect at turns beyond about 151 degrees. For distances near zero the limit would itself be
    // of rounding size, so it is not applied.
    if (std::abs(distance) >= degenerate_length && length(miter - plan(vertex)) > miter_limit * std::abs(distance))
        return bevel;
    return miter;
}

Vec2 plan_mean(const std::vector<Vec3>& points) {
    if (points.empty()) return {0.0, 0.0};
    Vec2 sum;
    for (const Vec3& p : points) sum = sum + plan(p);
    return sum * (1.0 / static_cast<double>(points.size()));
}

// The offset vector of a point between an incoming normal a and an outgoing normal b, for its distance e:
// a miter along the bisector, bevelled like the relative mode when the miter would reach farther than the
// miter limit (a near-reversal corner would otherwise throw the point arbitrarily far away).
Vec2 absolute_join_vector(Vec2 a, Vec2 b, double e) {
    const Vec2 w = a + b;
    const double lw = length(w);
    // The normals cancel at an exact reversal and there is no bisector; the outgoing normal is
    // used, so the point still moves by e, unlike in join_point.
    if (lw <= degenerate_length) return b * e;
    const Vec2 bisector = w * (1.0 / lw);
    const double along = dot(b, bisector);
    if (std::abs(along) <= degenerate_length) return b * e;
    // Stretches the bisector until its projection on either normal is e. At a right-angle corner
    // along is 0.7071, so e = 1 gives a reach of 1.414.
    const Vec2 miter = bisector * (e / along);
    if (std::abs(e) >= degenerate_length && length(miter) > miter_limit * std::abs(e)) return w * (0.5 * e);
    return miter;
}

// Each vertex gets its own distance, so heights may vary along the polyline while all results land
// on the target elevation.
std::vector<Vec3> absolute_offset(std::span<const Vec3> points, bool closed, double sign, double gradient,
                                  double target) {
    const std::size_t n = points.size();
    if (n < 2) return {points.begin(), points.end()};
    // A gradient this close to zero would divide into huge distances; the points then keep their
    // plan position and only take the target height.
    const bool flat = std::abs(gradient) < 1e-9;
    std::vector<Segment> segments = segments_of(points, closed);
    for (Segment& s : segments)
        if (s.length <= degenerate_length) s.normal = {-0.0, 1.0};

    std::vector<Vec3> out(n);
    for (std::size_t v = 0; v < n; ++v) {
        // From height 100 to target 90 at gradient 0.5 the distance is 20. The absolute value
        // drops the gradient's sign, so the side depends on the sign argument alone.
        const double e = flat ? 0.0 : sign * std::abs((target - points[v].z) / gradient);
        Vec2 vector;
        if (closed) {
            vector = absolute_join_vector(segments[(v + n - 1) % n].normal, segments[v].normal, e);
        } else if (v == 0) {
            vector = segments.front().normal * e;
        } else if (v == n - 1) {
            vector = segments.back().normal * e;
        } else {
            vector = absolute_join_vector(segments[v - 1].normal, segments[v].normal, e);
        }
        out[v] = {points[v].x + vector.x, points[v].y + vector.y, target};
    }
    return out;
}

// Casts a ray from each source vertex toward its offset position and pulls the result back to the
// nearest hit. Only the vertices' own paths are tested, not the edges between them.
void collide(std::span<const Vec3> source, std::vector<Vec3>& out, std::span<const OffsetCollisionSurface> surfaces,
             const std::unordered_set<ItemKey>& hidden) {
    if (surfaces.empty()) return;
    const std::size_t count = std::min(source.size(), out.size());
    for (std::size_t v = 0; v < count; ++v) {
        const Vec3& p = source[v];
        Vec3& r = out[v];
        const double l = length(r - p);
        // Too short a move gives no reliable direction, and a zero one would divide by zero.
        if (l <= 1e-6) continue;
        const Vec3 direction = (r - p) * (1.0 / l);
        // Starting slightly along the ray keeps a vertex that lies on a surface from hitting that
        // surface at once.
        const Vec3 start = p + direction * 1e-6;
        std::optional<std::pair<double, Vec3>> best;
        for (const OffsetCollisionSurface& surface : surfaces) {
            // The index and mesh pointers are dereferenced for surfaces that pass this test, so
            // those must not be null.
            if (!surface.visible || hidden.contains(item_key(surface.id))) continue;
            auto hit = spatial::raycast_triangulation(*surface.index, *surface.mesh, start, direction);
            if (!hit) continue;
            // The direction has unit length, so this is the distance along the ray. The ray runs
            // on past the offset position, and hits beyond l must not count.
            const double g = dot(*hit - start, direction);
            if (g >= 0.0 && g <= l && (!best || g < best->first)) best = {g, *hit};
        }
        if (best) r = best->second;
    }
}

}  // namespace

std::string_view offset_height_mode_caption(const OffsetHeightMode& mode) {
    return std::holds_alternative<OffsetHeightMode::Relative>(mode.value) ? "Relative (+/-)" : "Absolute RL";
}

std::vector<Vec3> offset_polyline_points(std::span<const Vec3> points, bool closed, double distance, double height_change) {
    const std::size_t n = points.size();
    if (n <= 1) return {points.begin(), points.end()};
    const std::vector<Segment> segments = segments_of(points, closed);
    std::vector<Vec3> out(n);
    // Takes the vertex, its incoming segment and its outgoing one. Segment indices also serve as
    // point indices because a segment carries its start point's number.
    auto join = [&](std::size_t v, std::size_t a, std::size_t b) {
        const Vec2 p = join_point(points[v], points[a], segments[a], points[b], segments[b], distance);
        return Vec3{p.x, p.y, points[v].z + height_change};
    };
    if (closed) {
        for (std::size_t v = 0; v < n; ++v) out[v] = join(v, (v + n - 1) % n, v);
        return out;
    }
    const Vec2 first = plan(points[0]) + segments[0].normal * distance;
    out[0] = {first.x, first.y, points[0].z + height_change};
    // The two ends of an open chain have no join and follow their single segment's normal. With
    // two points this loop does nothing.
    for (std::size_t v = 1; v + 1 < n; ++v) out[v] = join(v, v - 1, v);
    const Segment& last = segments.back();
    const Vec2 end = plan(points[n - 2]) + last.normal * distance + last.direction * last.length;
    out[n - 1] = {end.x, end.y, points[n - 1].z + height_change};
    return out;
}

double offset_side_probe(std::span<const Vec3> points, bool closed, Vec2 reference, double distance) {
    // With no segment or almost no distance the two sides cannot be told apart, so the left is
    // returned.
    if (points.size() < 2 || distance < degenerate_length) return 1.0;
    if (closed && points.size() > 2) {
        const bool counter_clockwise = signed_plan_area(points) >= 0.0;
        const bool toward_inside = classify_point_in_ring(reference, points) != RingClass::Outside;
        // Left of travel is inward on a counter-clockwise ring and outward on a clockwise one. So
        // +1 comes from inside with counter-clockwise or outside with clockwise, and a reference
        // on the boundary counts as inside.
        return toward_inside == counter_clockwise ? 1.0 : -1.0;
    }
    // Tries both sides and compares the mean points. For (0,0) to (10,0) at distance 1 and
    // reference (5,3) the means are (5,1) and (5,-1), 2 and 4 away, so +1; a tie also gives +1.
    const Vec2 plus = plan_mean(offset_polyline_points(points, closed, distance, 0.0));
    const Vec2 minus = plan_mean(offset_polyline_points(points, closed, -distance, 0.0));
    return length(minus - reference) < length(plus - reference) ? -1.0 : 1.0;
}

std::vector<Vec3> compute_offset_geometry(std::span<const Vec3> points, bool closed, Vec2 reference,
                                          const OffsetHeightMode& mode, bool collide_with_triangulation,
                                          std::span<const OffsetCollisionSurface> surfaces,
                                          const std::unordered_set<ItemKey>& hidden_items) {
    std::vector<Vec3> out;
    if (const auto* relative = std::get_if<OffsetHeightMode::Relative>(&mode.value)) {
        const double d = std::abs(relative->distance);
        const double sign = offset_side_probe(points, closed, reference, d);
        out = offset_polyline_points(points, closed, sign * d, relative->height_change);
    } else {
        const auto& absolute = std::get<OffsetHeightMode::AbsoluteRl>(mode.value);
        const double g = absolute.gradient;
        const double target = absolute.target_elevation;
        // The largest distance any vertex will need stands for the whole polyline in the side
        // test. It stays 0 for a flat gradient, where absolute_offset does not move points in plan
        // and the sign has no effect.
        double probe = 0.0;
        if (!points.empty() && std::abs(g) >= 1e-9)
            for (const Vec3& p : points) probe = std::fmax(probe, std::abs((target - p.z) / g));
        const double sign = offset_side_probe(points, closed, reference, probe);
        out = absolute_offset(points, closed, sign, g, target);
    }
    // Comes last because it needs the final positions. A stopped vertex takes the height of the
    // hit, not the one the mode gave it.
    if (collide_with_triangulation) collide(points, out, surfaces, hidden_items);
    return out;
}

}  // namespace vantric::model
