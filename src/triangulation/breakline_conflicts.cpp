/*
 * Works on breakline edges in plan, where two edges with different heights at one position cannot
 * both lie on a single-valued surface. Polylines are first cut into numbered segments, whose
 * polyline and segment numbers later identify them in messages. Each pair is then intersected in
 * XY, and the parameters of the meeting point are used to interpolate both elevations. One report
 * tests a pair for an elevation conflict, while the diagnosis looks for the partner of an edge
 * that was refused and falls back to nearly coinciding ends. No state is kept between calls.
 */
#include "triangulation/breakline_conflicts.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "model/segment_intersection.h"

namespace vantric::triangulation {

using model::SegmentIntersection;
using model::Vec2;
using model::Vec3;

namespace {

constexpr const char* different_elevations = "different elevations: not representable by a single-valued terrain surface";
constexpr const char* same_elevation = "same elevation: could be split at this point";

double lerp(double a, double b, double t) { return a + t * (b - a); }

// The position is interpolated in X and Y only, so the same t can be given to lerp on Z for the
// matching elevation.
Vec2 plan_at(const Vec3& s, const Vec3& e, double t) { return {lerp(s.x, e.x, t), lerp(s.y, e.y, t)}; }

std::string crossing_text(const char* how, Vec2 at, double za, double zb, const char* verdict) {
    return fmt::format("{} in XY at ({:.3f}, {:.3f}); edge A's Z there is {:.3f}, edge B's Z there is {:.3f} ({})", how,
                       at.x, at.y, za, zb, verdict);
}

// Parameter of the plan foot of p on s -> e, clamped to [0, 1]; 0 for a segment of no plan length.
double foot_parameter(Vec2 p, const Vec3& s, const Vec3& e) {
    // The dot product over the squared length gives the parameter directly, without a square root.
    // For s (0,0), e (10,0) and p (4,3), d is (10,0), l2 is 100 and the dot product 40, so the
    // foot lies at 0.4.
    const Vec2 d = model::plan(e) - model::plan(s);
    const double l2 = dot(d, d);
    // A vertical or zero-length edge has no plan direction, and dividing by its l2 would give NaN,
    // which std::clamp doesn't repair.
    if (l2 == 0.0) return 0.0;
    return std::clamp(dot(p - model::plan(s), d) / l2, 0.0, 1.0);
}

double plan_distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// True when x is within the tolerance of either end, the limit included.
bool near_end(Vec2 x, const BreaklineSegment& s) {
    return length(x - model::plan(s.start)) <= model::segment_tolerance ||
           length(x - model::plan(s.end)) <= model::segment_tolerance;
}

std::string edge_text(const BreaklineSegment& s) {
    return fmt::format("breakline {} edge {} ({}->{})", s.polyline, s.segment, format_point3(s.start),
                       format_point3(s.end));
}

}  // namespace

std::vector<BreaklineSegment> breakline_segments(std::span<const BreaklineEntry> entries) {
    std::vector<BreaklineSegment> out;
    // The point total is an upper bound for the segments, since an open entry yields one fewer
    // than its points.
    std::size_t total = 0;
    for (const auto& e : entries) total += e.points.size();
    out.reserve(total);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& pts = entries[i].points;
        const std::size_t n = pts.size();
        // An empty open entry is handled apart because n is unsigned and n - 1 would wrap to a
        // huge count. With 4 points a closed entry gives 4 segments and an open one 3.
        const std::size_t count = entries[i].closed ? n : (n == 0 ? 0 : n - 1);
        for (std::size_t k = 0; k < count; ++k) {
            const Vec3& a = pts[k];
            // The remainder matters just for the last segment of a closed entry: with n = 4 and k
            // = 3 it returns to point 0.
            const Vec3& b = pts[(k + 1) % n];
            // The entry and point indices stored here identify the segment in reports, and they
            // also let the builder find its end vertices.
            out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(k), a, b, std::fmin(a.x, b.x),
                           std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)});
        }
    }
    return out;
}

std::string format_point3(const Vec3& p) { return fmt::format("[{:.3f}, {:.3f}, {:.3f}]", p.x, p.y, p.z); }

std::optional<std::string> describe_breakline_conflict(const Vec3& a_start, const Vec3& a_end, const Vec3& b_start,
                                                       const Vec3& b_end) {
    // A is passed first, so t in the results runs along A and u along B. Swapping the pairs would
    // interpolate each elevation on the wrong edge.
    const SegmentIntersection r =
        model::intersect_segments_xy(model::plan(a_start), model::plan(a_end), model::plan(b_start), model::plan(b_end));
    auto point_conflict = [&](double t, double u) -> std::optional<std::string> {
        const double za = lerp(a_start.z, a_end.z, t);
        const double zb = lerp(b_start.z, b_end.z, u);
        const double d = std::abs(za - zb);
        // A gap equal to the tolerance is accepted. With za 12.00 and zb 12.04 nothing is
        // reported, with zb 12.10 the pair conflicts.
        if (!(d > breakline_elevation_tolerance)) return std::nullopt;  // within tolerance, or not a number
        return crossing_text("cross", plan_at(a_start, a_end, t), za, zb, different_elevations);
    };
    if (const auto* c = r.get_if<SegmentIntersection::Crossing>()) return point_conflict(c->t, c->u);
    if (const auto* c = r.get_if<SegmentIntersection::Touching>()) return point_conflict(c->t, c->u);
    if (const auto* o = r.get_if<SegmentIntersection::CollinearOverlap>()) {
        // Both elevations change linearly along the shared stretch, so their gap is largest at one
        // of its two ends and testing those is enough.
        for (double t : {o->t_start, o->t_end}) {
            const Vec2 p = plan_at(a_start, a_end, t);
            const double za = lerp(a_start.z, a_end.z, t);
            // The overlap's parameters belong to A, so B's elevation is found by projecting the
            // point onto B, which also works when B runs the opposite way.
            const double zb = lerp(b_start.z, b_end.z, foot_parameter(p, b_start, b_end));
            if (std::abs(za - zb) > breakline_elevation_tolerance)
                return fmt::format(
                    "collinear overlap has conflicting elevations near ({:.3f}, {:.3f}); edge A's Z is {:.3f}, edge "
                    "B's Z is {:.3f}",
                    p.x, p.y, za, zb);
        }
    }
    return std::nullopt;
}

std::optional<std::string> describe_nearest_endpoints(const Vec3& a_start, const Vec3& a_end, const Vec3& b_start,
                                                      const Vec3& b_end) {
    struct Pair {
        const Vec3* a;
        const Vec3* b;
        const char* tag;
    };
    const Pair pairs[] = {{&a_start, &b_start, "A.start~B.start"},
                          {&a_start, &b_end, "A.start~B.end"},
                          {&a_end, &b_start, "A.end~B.start"},
                          {&a_end, &b_end, "A.end~B.end"}};
    const Pair* best = nullptr;
    double best_d = 0.0;
    for (const Pair& p : pairs) {
        const double d = plan_distance(*p.a, *p.b);
        // The strict comparison keeps the earlier pair on a tie, and a distance of exactly 0.05
        // doesn't count as near.
        if (d < 0.05 && (!best || d < best_d)) {
            best = &p;
            best_d = d;
        }
    }
    if (!best) return std::nullopt;
    return fmt::format(
        "nearest endpoints ({}) are {:.4f} apart in XY (Z differs by {:.4f}) — likely meant to be the same shared "
        "vertex but digitized independently",
        best->tag, best_d, std::abs(best->a->z - best->b->z));
}

// Scans the segments in list order and stops at the first one that yields a report, so the partner
// named is not necessarily the only one.
CreationError diagnose_refused_segment(std::span<const BreaklineSegment> segments, const BreaklineSegment& f) {
    auto shares_vertex = [&](const BreaklineSegment& o) {
        for (const Vec3* a : {&f.start, &f.end}) {
            for (const Vec3* b : {&o.start, &o.end}) {
                const double dx = a->x - b->x, dy = a->y - b->y;
                // The plan limit is compared squared, so 1e-8 stands for a distance of 1e-4. Ends
                // that match in plan but differ by more than 0.05 in Z are not a shared vertex.
                if (dx * dx + dy * dy <= 1e-8 && std::abs(a->z - b->z) <= breakline_elevation_tolerance) return true;
            }
        }
        return false;
    };
    for (const BreaklineSegment& o : segments) {
        if (o.polyline == f.polyline && o.segment == f.segment) continue;
        // Neighbouring edges of one polyline meet at their common end, and without this skip they
        // would be examined as touching partners.
        if (shares_vertex(o)) continue;
        const SegmentIntersection r =
            model::intersect_segments_xy(model::plan(f.start), model::plan(f.end), model::plan(o.start), model::plan(o.end));
        std::optional<std::string> report;
        auto point_report = [&](const char* how, double t, double u) {
            const double zf = lerp(f.start.z, f.end.z, t);
            const double zo = lerp(o.start.z, o.end.z, u);
            // This limit only picks the wording and is tighter than the elevation tolerance: a gap
            // of 0.02 is labelled as different elevations.
            return crossing_text(how, plan_at(f.start, f.end, t), zf, zo,
                                 std::abs(zf - zo) <= 0.001 ? same_elevation : different_elevations);
        };
        if (const auto* c = r.get_if<SegmentIntersection::Crossing>()) {
            report = point_report("cross", c->t, c->u);
        } else if (const auto* c = r.get_if<SegmentIntersection::Touching>()) {
            // Exactly one edge having an end at the point means that end lies on the other's
            // interior, as in a T. In the remaining cases the touch itself isn't reported, only
            // ends that nearly coincide.
            if (near_end(c->point, f) != near_end(c->point, o)) report = point_report("touch", c->t, c->u);
            else report = describe_nearest_endpoints(f.start, f.end, o.start, o.end);
        } else if (const auto* ov = r.get_if<SegmentIntersection::CollinearOverlap>()) {
            report = fmt::format(
                "collinear and overlapping along the same line for parameter range [{:.3f}, {:.3f}] of edge A — these "
                "two breaklines run along the same wall without sharing vertices, so the CDT can't insert both without "
                "splitting them",
                ov->t_start, ov->t_end);
        } else {
            // Edges that don't meet at all can still be named when two of their ends are less than
            // 0.05 apart in plan.
            report = describe_nearest_endpoints(f.start, f.end, o.start, o.end);
        }
        if (!report) continue;
        BreaklineConflictFailure failure;
        failure.kind = BreaklineConflictKind::Geometric;
        // The refused edge comes first, in the same order as in the message.
        failure.edges = {Segment3{f.start, f.end}, Segment3{o.start, o.end}};
        failure.message = fmt::format(
            "Selected breakline edges intersect or overlap in XY and cannot form a terrain surface ({} vs {}: {})",
            edge_text(f), edge_text(o), *report);
        return CreationError::from(std::move(failure));
    }
    // Reached when no segment gave a report, so the error carries text about the refused edge
    // alone and no pair of edges.
    return CreationError(Error(fmt::format(
        "Selected breakline edges intersect or overlap in XY and cannot form a terrain surface ({}: no conflicting edge "
        "found by direct geometric scan (likely a near-degenerate numerical case))",
        edge_text(f))));
}

}  // namespace vantric::triangulation
