/*
 * Turns bulge-coded polyline edges into plan lines or arcs, intersects them pairwise and tells
 * whether a crossing leaves room for a new vertex. plan_segment derives the arc geometry once; the
 * pair routines then solve for candidate points on infinite lines or full circles and keep those
 * that angle_on_arc or the parameter range accepts. The whole-polyline query runs from cheap to
 * costly: a pair budget, then bounding boxes, then the exact segment tests. There is no shared
 * state, and z plays no part.
 */
#include "model/plan_crossings.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "model/segment_intersection.h"

namespace vantric::model {
namespace {

// Guards divisions against degenerate input; kTol is the geometric tolerance, in length units.
constexpr double kEps = 2.220446049250313e-16;
constexpr double kTol = 1e-4;

Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
double norm(Vec2 a) { return std::hypot(a.x, a.y); }

// The angle of p on the arc from its start, in its turning direction, in [0, 2π); none when p lies beyond the
// sweep (with the length tolerance turned into an angle).
std::optional<double> angle_on_arc(const PlanSegment& arc, Vec2 p) {
    // Angles are normalised before comparison because atan2 jumps at ±π and an arc may pass over
    // that jump. fmod keeps the sign of its first operand, so negative results are lifted by a
    // full turn; a tiny negative one can then round to exactly 2π and is folded back to 0.
    constexpr double two_pi = 2.0 * std::numbers::pi;
    const double a = std::atan2(p.y - arc.centre.y, p.x - arc.centre.x);
    double from_start = arc.sweep >= 0.0 ? a - arc.start_angle : arc.start_angle - a;
    from_start = std::fmod(from_start, two_pi);
    if (from_start < 0.0) from_start += two_pi;
    if (from_start >= two_pi) from_start = 0.0;
    // An angle is length divided by radius; flooring the radius at kTol keeps the allowance at or
    // below one radian.
    if (from_start > std::fabs(arc.sweep) + kTol / std::max(arc.radius, kTol)) return std::nullopt;
    return from_start;
}

// The accepted angle may exceed the sweep by the tolerance, so the fraction is clamped to 1; a
// zero sweep gives 0 instead of a division by zero.
double arc_parameter(const PlanSegment& arc, double angle) {
    const double sweep = std::fabs(arc.sweep);
    return sweep > 0.0 ? std::clamp(angle / sweep, 0.0, 1.0) : 0.0;
}

PlanCrossings intersect_arcs(const PlanSegment& a, const PlanSegment& b) {
    PlanCrossings out;
    const Vec2 d_vec = sub(b.centre, a.centre);
    const double d = norm(d_vec);
    const double r1 = a.radius, r2 = b.radius;
    // Arcs of one circle either miss or overlap along a stretch, so they yield no crossing points.
    if (d <= kTol && std::fabs(r1 - r2) <= kTol) return out;  // the same circle
    if (d <= kEps || d > r1 + r2 + kTol || d < std::fabs(r1 - r2) - kTol) return out;
    // Distance from a's centre, towards b's, to the chord shared by both circles; h is half that
    // chord. Radii 5 and 5 with centres 6 apart give along = 36 / 12 = 3 and h = 4. Circles that
    // touch within tolerance can make the square negative, hence the floor at zero.
    const double along = (d * d + r1 * r1 - r2 * r2) / (2.0 * d);
    const double h = std::sqrt(std::max(r1 * r1 - along * along, 0.0));
    const Vec2 base{a.centre.x + along / d * d_vec.x, a.centre.y + along / d * d_vec.y};
    const Vec2 across{-d_vec.y / d, d_vec.x / d};
    const Vec2 candidates[2] = {{base.x + h * across.x, base.y + h * across.y},
                                {base.x - h * across.x, base.y - h * across.y}};
    for (const Vec2& p : candidates) {
        const auto on_a = angle_on_arc(a, p);
        const auto on_b = angle_on_arc(b, p);
        if (!on_a || !on_b) continue;
        // At a tangency both candidates are the same point, which must count once.
        if (out.count == 1 && norm(sub(out.items[0].point, p)) <= kTol) continue;
        out.add({p, arc_parameter(a, *on_a), arc_parameter(b, *on_b)});
    }
    return out;
}

}  // namespace

double PlanSegment::length() const { return arc ? std::fabs(sweep) * radius : norm(sub(end, start)); }

// The bulge belongs to the vertex the segment leaves. The negated comparisons also send a NaN
// bulge or chord down the straight-line path, where the arc fields keep their defaults.
PlanSegment plan_segment(const PolyVertex& from, const PolyVertex& to) {
    PlanSegment s;
    s.start = {from.pos.x, from.pos.y};
    s.end = {to.pos.x, to.pos.y};
    const double b = from.bulge;
    const Vec2 chord = sub(s.end, s.start);
    if (!(std::fabs(b) > kEps) || !(norm(chord) > kEps)) return s;
    s.arc = true;
    // Signed offset of the centre from the chord's midpoint, as a multiple of the chord turned
    // left. From (0,0) to (2,0), bulge 0.5 gives f = 0.375, centre (1, 0.75) and radius 1.25;
    // bulge 1 gives f = 0, a half circle.
    const double f = (1.0 - b * b) / (4.0 * b);
    s.centre = {(s.start.x + s.end.x) / 2.0 - chord.y * f, (s.start.y + s.end.y) / 2.0 + chord.x * f};
    s.radius = norm(sub(s.start, s.centre));
    s.start_angle = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
    s.sweep = 4.0 * std::atan(b);
    return s;
}

PlanCrossings intersect_line_arc(const PlanSegment& line, const PlanSegment& arc) {
    PlanCrossings out;
    const Vec2 v = sub(line.end, line.start);
    const double k = dot(v, v);
    if (k <= kEps) return out;
    const Vec2 w = sub(line.start, arc.centre);
    const double g = 2.0 * dot(v, w);
    const double r = arc.radius;
    // Equals 4k(r² − D²), with D the distance from the centre to the infinite line. The threshold
    // below thus admits D² up to r² + 1e-4·r, a near miss of about 5e-5, which then counts as a
    // tangent with root 0.
    const double disc = g * g - 4.0 * k * (dot(w, w) - r * r);
    if (disc < -4e-4 * k * r) return out;
    const double root = std::sqrt(std::max(disc, 0.0));
    // The length tolerance expressed in the line's 0 to 1 parameter.
    const double slack = kTol / std::sqrt(k);
    // The smaller root comes first, so crossings are ordered along the line. From (-2,0) to (2,0)
    // against a unit circle at the origin, the roots are 0.25 and 0.75.
    for (const double s_raw : {(-g - root) / (2.0 * k), (-g + root) / (2.0 * k)}) {
        if (s_raw < -slack || s_raw > 1.0 + slack) continue;
        const double s = std::clamp(s_raw, 0.0, 1.0);
        const Vec2 p{line.start.x + s * v.x, line.start.y + s * v.y};
        const auto on_arc = angle_on_arc(arc, p);
        if (!on_arc) continue;
        if (out.count == 1 && norm(sub(out.items[0].point, p)) <= kTol) continue;
        out.add({p, s, arc_parameter(arc, *on_arc)});
    }
    return out;
}

PlanCrossings intersect_plan_segments(const PlanSegment& a, const PlanSegment& b) {
    if (!a.arc && !b.arc) {
        PlanCrossings out;
        const auto meet = intersect_segments_xy(a.start, a.end, b.start, b.end);
        if (const auto* c = meet.get_if<SegmentIntersection::Crossing>()) out.add({c->point, c->t, c->u});
        if (const auto* c = meet.get_if<SegmentIntersection::Touching>()) out.add({c->point, c->t, c->u});
        return out;
    }
    if (!a.arc) return intersect_line_arc(a, b);
    if (!b.arc) {
        PlanCrossings out = intersect_line_arc(b, a);
        // The line went in first, but the caller's first segment is the arc, so the parameters
        // trade places.
        for (std::size_t i = 0; i < out.count; ++i) std::swap(out.items[i].t_first, out.items[i].t_second);
        return out;
    }
    return intersect_arcs(a, b);
}

bool insertable_crossing(double t, double length) {
    return length > 2e-4 && t * length > kTol && (1.0 - t) * length > kTol;
}

std::size_t polyline_segment_count(const DesignPolyline& polyline) {
    const std::size_t n = polyline.verts.size();
    if (n < 2) return 0;
    return polyline.closed ? n : n - 1;
}

PlanSegment polyline_segment(const DesignPolyline& polyline, std::size_t i) {
    const auto& v = polyline.verts;
    // The modulo joins the last vertex to the first for a closed polyline. The index must be below
    // polyline_segment_count: for an open polyline, n − 1 would produce a closing edge it does not
    // have.
    return plan_segment(v[i], v[(i + 1) % v.size()]);
}

bool polylines_have_insertable_crossing(std::span<const DesignPolyline* const> polylines) {
    if (polylines.size() < 2) return false;
    // Past this many segment pairs the answer is taken as yes rather than testing them all every change.
    double total = 0.0, squares = 0.0;
    for (const DesignPolyline* p : polylines) {
        const double s = double(polyline_segment_count(*p));
        total += s;
        squares += s * s;
    }
    // The difference is twice the number of segment pairs between different polylines, so the
    // limit is four million pairs. Two polylines of 2000 segments give 8000000 and are still
    // tested.
    if (total * total - squares > 8000001.0) return true;

    struct Box {
        double min_x, min_y, max_x, max_y;
    };
    std::vector<std::optional<Box>> boxes;
    boxes.reserve(polylines.size());
    for (const DesignPolyline* p : polylines) {
        if (p->verts.size() < 2) {
            // An empty entry keeps boxes and polylines on the same indices.
            boxes.emplace_back();
            continue;
        }
        Box box{p->verts[0].pos.x, p->verts[0].pos.y, p->verts[0].pos.x, p->verts[0].pos.y};
        for (const PolyVertex& v : p->verts) {
            box.min_x = std::min(box.min_x, v.pos.x);
            box.min_y = std::min(box.min_y, v.pos.y);
            box.max_x = std::max(box.max_x, v.pos.x);
            box.max_y = std::max(box.max_y, v.pos.y);
        }
        // An arc bulges out of its chord by at most |b|·chord/2.
        double grow = 0.0;
        for (std::size_t i = 0; i < polyline_segment_count(*p); ++i) {
            const PolyVertex& a = p->verts[i];
            const PolyVertex& b = p->verts[(i + 1) % p->verts.size()];
            grow = std::max(grow, std::fabs(a.bulge) * std::hypot(b.pos.x - a.pos.x, b.pos.y - a.pos.y) / 2.0);
        }
        // The largest bulge height widens every side, which also covers arcs beyond a half circle
        // that reach past the ends of their chord.
        grow += kTol;
        boxes.push_back(Box{box.min_x - grow, box.min_y - grow, box.max_x + grow, box.max_y + grow});
    }

    for (std::size_t i = 0; i < polylines.size(); ++i) {
        if (!boxes[i]) continue;
        for (std::size_t j = i + 1; j < polylines.size(); ++j) {
            if (!boxes[j]) continue;
            const Box& a = *boxes[i];
            const Box& b = *boxes[j];
            if (a.max_x < b.min_x || b.max_x < a.min_x || a.max_y < b.min_y || b.max_y < a.min_y) continue;
            for (std::size_t si = 0; si < polyline_segment_count(*polylines[i]); ++si) {
                const PlanSegment sa = polyline_segment(*polylines[i], si);
                const double la = sa.length();
                for (std::size_t sj = 0; sj < polyline_segment_count(*polylines[j]); ++sj) {
                    const PlanSegment sb = polyline_segment(*polylines[j], sj);
                    const double lb = sb.length();
                    for (const PlanCrossing& c : intersect_plan_segments(sa, sb).view())
                        if (insertable_crossing(c.t_first, la) || insertable_crossing(c.t_second, lb)) return true;
                }
            }
        }
    }
    return false;
}

}  // namespace vantric::model
