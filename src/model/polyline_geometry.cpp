/*
 * Turns bulge segments into arc points, chains them into flattened polylines, and tells whether a
 * plan point lies inside a ring. Tessellation and piece counting both go through the same arc
 * derivation, so the count agrees with the points produced. Both forms of the ring test pass edges
 * through one winding step that carries a parity flag and an edge count. The one-shot form walks
 * the whole ring, while the bucketed form sorts edges into height slabs on construction and then
 * walks a single slab per query.
 */
#include "model/polyline_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/geometry/orientation.h"

namespace vantric::model {

namespace {

constexpr double tiny = 2.220446049250313e-16;  // 2^-52

// Arc length divided by the piece length, rounded up and held between the two bounds. A half
// circle of radius 1 gives 3.1416 / 0.15 = 20.9, so 21 pieces; at radius 0.5 it gives 11, raised
// to 16.
std::uint32_t arc_piece_count(double theta, double radius) {
    const double pieces = std::ceil(std::abs(theta) * radius / arc_piece_length);
    if (!std::isfinite(pieces)) return max_arc_pieces;
    // The large values are caught before the cast, because converting a double beyond the
    // integer's range is undefined.
    std::uint64_t n = pieces <= 0.0 ? 0 : pieces >= 1e18 ? max_arc_pieces : static_cast<std::uint64_t>(pieces);
    if (n < min_arc_pieces) n = min_arc_pieces;
    if (n > max_arc_pieces) n = max_arc_pieces;
    return static_cast<std::uint32_t>(n);
}

// A bulge segment's plan offset from start to end, the angle it turns through and its radius; none when the
// segment is drawn straight (no finite bulge, or coincident ends).
struct BulgeArc {
    double dx, dy, theta, radius;
};

// The bulge is the tangent of a quarter of the turning angle, positive for a counter-clockwise
// arc. Bulge 1 over a chord of 2 gives an angle of pi and a radius of 2 * (1 + 1) / 4 = 1.
std::optional<BulgeArc> bulge_arc(const Vec3& start, const Vec3& end, double bulge) {
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double chord = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(bulge) || std::abs(bulge) <= tiny || chord <= tiny) return std::nullopt;
    return BulgeArc{dx, dy, 4.0 * std::atan(bulge), chord * (1.0 + bulge * bulge) / (4.0 * std::abs(bulge))};
}

template <typename Point>
RingClass classify(Vec2 point, std::span<const Point> ring) {
    // An empty ring never enters the loop, so the modulo by its size is not evaluated, and the
    // zero edge count then yields Outside.
    WindingState state;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % n];
        if (point_edge_winding_step(point, {a.x, a.y}, {b.x, b.y}, state) == WindingStep::OnBoundary)
            return RingClass::OnBoundary;
    }
    // Tested only after the walk, so a point lying on a two-vertex ring still reports OnBoundary.
    if (state.counted_edges < 3) return RingClass::Outside;
    return state.inside ? RingClass::Inside : RingClass::Outside;
}

}  // namespace

void tessellate_bulge_arc(std::vector<Vec3>& out, const Vec3& start, const Vec3& end, double bulge, bool include_end) {
    const auto arc = bulge_arc(start, end, bulge);
    if (!arc) {
        if (include_end) out.push_back(end);
        return;
    }
    const double dx = arc->dx;
    const double dy = arc->dy;
    const double theta = arc->theta;
    // The centre lies on the perpendicular through the chord's midpoint, to the left of travel
    // when this is positive. Bulge 1 gives 0, the midpoint itself; a quarter turn (bulge about
    // 0.4142) gives 0.5, half a chord length to the left.
    const double centre_scale = (1.0 - bulge * bulge) / (4.0 * bulge);
    const double cx = (start.x + end.x) * 0.5 - dy * centre_scale;
    const double cy = (start.y + end.y) * 0.5 + dx * centre_scale;
    const std::uint32_t n = arc_piece_count(theta, arc->radius);
    const double sx = start.x - cx;
    const double sy = start.y - cy;
    // The ends are taken by reference and must not be elements of this vector, since growing it
    // may move them.
    out.reserve(out.size() + n);
    // Starts at 1 because the caller has placed the start, and stops before n so that the exact
    // end is appended below rather than a rotated copy with rounding error. The next segment then
    // joins without a gap.
    for (std::uint32_t i = 1; i < n; ++i) {
        const double f = static_cast<double>(i) / static_cast<double>(n);
        const double phi = theta * f;
        const double c = std::cos(phi);
        const double s = std::sin(phi);
        out.push_back({cx + sx * c - sy * s, cy + sx * s + sy * c, start.z + (end.z - start.z) * f});
    }
    if (include_end) out.push_back(end);
}

// Equals the number of points tessellate_bulge_arc appends with include_end set: n - 1 interior
// points plus the end.
std::uint32_t bulge_arc_piece_count(const Vec3& start, const Vec3& end, double bulge) {
    const auto arc = bulge_arc(start, end, bulge);
    return arc ? arc_piece_count(arc->theta, arc->radius) : 1;
}

std::vector<Vec3> flatten_polyline(std::span<const PolyVertex> verts, bool closed) {
    std::vector<Vec3> points;
    if (verts.empty()) return points;
    points.push_back(verts[0].pos);
    if (verts.size() == 1) return points;
    for (std::size_t k = 0; k + 1 < verts.size(); ++k)
        tessellate_bulge_arc(points, verts[k].pos, verts[k + 1].pos, verts[k].bulge, true);
    // The closing segment takes its bulge from the last vertex and leaves out its end, which is
    // already the first point. Two vertices 2 apart, both with bulge 1, make a full circle of 1 +
    // 21 + 20 = 42 points.
    if (closed) tessellate_bulge_arc(points, verts.back().pos, verts[0].pos, verts.back().bulge, false);
    return points;
}

double signed_plan_area(std::span<const Vec3> ring) {
    return 0.5 * platform::geometry::twice_signed_area(ring, [](const Vec3& p) { return platform::geometry::Point2{p.x, p.y}; });
}

double signed_plan_area(std::span<const Vec2> ring) {
    return 0.5 * platform::geometry::twice_signed_area(ring, [](Vec2 p) { return platform::geometry::Point2{p.x, p.y}; });
}

WindingStep point_edge_winding_step(Vec2 p, Vec2 a, Vec2 b, WindingState& state) {
    if (a.x == b.x && a.y == b.y) return WindingStep::Continue;
    const Vec2 ab = b - a;
    const double length_squared = dot(ab, ab);
    Vec2 nearest = a;
    // Two distinct but extremely close ends can still have a squared length that underflows to
    // zero; the nearest point then stays at the start and no division by zero occurs.
    if (length_squared != 0.0) {
        double t = dot(p - a, ab) / length_squared;
        // Clamping makes a point beyond either end measure its distance to that end, not to the
        // infinite line.
        t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
        nearest = a + ab * t;
    }
    if (length(p - nearest) <= ring_boundary_tolerance) return WindingStep::OnBoundary;

    if (platform::geometry::edge_crosses_ray({p.x, p.y}, {a.x, a.y}, {b.x, b.y})) state.inside = !state.inside;
    state.counted_edges += 1;
    return WindingStep::Continue;
}

RingClass classify_point_in_ring(Vec2 point, std::span<const Vec3> ring) { return classify(point, ring); }
RingClass classify_point_in_ring(Vec2 point, std::span<const Vec2> ring) { return classify(point, ring); }

namespace {

// How far beyond an edge's height range a point may lie and still be near the edge, with room for rounding.
double slab_margin(double y) { return 2.0 * ring_boundary_tolerance + 1e-12 * std::abs(y); }

}  // namespace

// Copies the ring, then builds the slab table in the manner of a counting sort: find each edge's
// slab range, count entries per slab, sum the counts into offsets, and write the edge indices.
RingClassifier::RingClassifier(std::span<const Vec2> ring) : ring_(ring.begin(), ring.end()) {
    const std::size_t n = ring_.size();
    // Leaves slab_start_ empty, which classify takes as the sign of an empty ring.
    if (n == 0) return;
    double max_y = ring_[0].y;
    min_y_ = ring_[0].y;
    for (const Vec2& p : ring_) {
        min_y_ = std::min(min_y_, p.y);
        max_y = std::max(max_y, p.y);
    }
    // Widening also gives a perfectly horizontal ring a height range above zero, so the slab
    // height can be divided by.
    min_y_ -= slab_margin(min_y_);
    max_y += slab_margin(max_y);

    std::vector<std::pair<std::size_t, std::size_t>> spans;  // per edge, first and last slab
    // Must stay the same formula as in classify. As it never decreases with y, a query height
    // within an edge's widened range lands in one of the slabs that list the edge.
    auto slab_of = [&](double y, std::size_t slabs) {
        const double s = std::floor((y - min_y_) / slab_height_);
        return static_cast<std::size_t>(std::clamp(s, 0.0, static_cast<double>(slabs - 1)));
    };
    // A ring of 400 points starts with 100 slabs.
    std::size_t slabs = std::clamp<std::size_t>(n / 4, 1, 4096);
    while (true) {
        slab_height_ = (max_y - min_y_) / static_cast<double>(slabs);
        spans.clear();
        edge_count_ = 0;
        std::size_t entries = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 a = ring_[i], b = ring_[(i + 1) % n];
            if (a.x == b.x && a.y == b.y) {
                spans.emplace_back(1, 0);  // skipped by the winding test; in no slab
                continue;
            }
            edge_count_ += 1;
            const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
            spans.emplace_back(slab_of(lo - slab_margin(lo), slabs), slab_of(hi + slab_margin(hi), slabs));
            entries += spans.back().second - spans.back().first + 1;
        }
        // Long edges spanning many slabs would make the table quadratic: fewer slabs then.
        if (entries <= 16 * n + 1024 || slabs == 1) break;
        // With 400 edges the limit is 7424 entries. If each spans the full height, 100 slabs need
        // 40000, and halving to 50, 25 and then 12 brings that to 4800.
        slabs /= 2;
    }

    slab_start_.assign(slabs + 1, 0);
    // Counts go one place ahead so that the running sum turns them into start offsets: slabs
    // holding 2, 0 and 3 edges give 0, 2, 2, 5. Skipped edges have first above last and add
    // nothing.
    for (const auto& [first, last] : spans)
        for (std::size_t s = first; s <= last && first <= last; ++s) slab_start_[s + 1] += 1;
    for (std::size_t s = 0; s < slabs; ++s) slab_start_[s + 1] += slab_start_[s];
    slab_edges_.resize(slab_start_.back());
    // A write cursor per slab, starting at the slab's offset; slab_start_ itself must stay
    // unchanged for the queries.
    std::vector<std::uint32_t> fill(slab_start_.begin(), slab_start_.end() - 1);
    for (std::size_t i = 0; i < spans.size(); ++i)
        for (std::size_t s = spans[i].first; s <= spans[i].second && spans[i].first <= spans[i].second; ++s)
            slab_edges_[fill[s]++] = static_cast<std::uint32_t>(i);
}

RingClass RingClassifier::classify(Vec2 point) const {
    if (slab_start_.empty()) return RingClass::Outside;
    const std::size_t slabs = slab_start_.size() - 1;
    // Beyond every edge's widened height range no edge is near the point or spans its height.
    if (!(point.y >= min_y_) || point.y > min_y_ + slab_height_ * static_cast<double>(slabs)) return RingClass::Outside;
    // The clamp puts a point at the very top of the range into the last slab instead of one past
    // it. A NaN height has already returned Outside, so the cast gets a real number.
    const auto slab = static_cast<std::size_t>(
        std::clamp(std::floor((point.y - min_y_) / slab_height_), 0.0, static_cast<double>(slabs - 1)));
    WindingState state;
    const std::size_t n = ring_.size();
    for (std::uint32_t k = slab_start_[slab]; k < slab_start_[slab + 1]; ++k) {
        const std::uint32_t i = slab_edges_[k];
        if (point_edge_winding_step(point, ring_[i], ring_[(i + 1) % n], state) == WindingStep::OnBoundary)
            return RingClass::OnBoundary;
    }
    // Uses the whole ring's edge count, not the state's: a slab may hold just two edges of a large
    // ring, which would wrongly look like too few.
    if (edge_count_ < 3) return RingClass::Outside;
    return state.inside ? RingClass::Inside : RingClass::Outside;
}

}  // namespace vantric::model
