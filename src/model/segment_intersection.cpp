/*
 * Classifies two segments in a fixed order: a collinear overlap first, then a meeting where each
 * line separates the other segment's ends, and last the nearest contact of an end with the other
 * segment. A collinear contact too short to be an overlap falls through to the later tests, which
 * can still report it as a touch.
 */
#include "model/segment_intersection.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "model/robust_predicates.h"

namespace vantric::model {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

int sign_of(double v) { return (v > 0) - (v < 0); }

struct Candidate {
    double distance;
    double t, u;
    Vec2 point;
};

// The foot of `point` on the segment from `start` along `direction` (squared length `length_squared`).
Candidate foot(Vec2 point, Vec2 start, Vec2 direction, double length_squared) {
    const double s = length_squared == 0.0 ? 0.0 : clamp01(dot(point - start, direction) / length_squared);
    const Vec2 x = start + direction * s;
    // The parameter fills both t and u; the caller keeps the one for the segment projected on.
    return {length(point - x), s, s, x};
}

}  // namespace

SegmentIntersection intersect_segments_xy(Vec2 p, Vec2 p2, Vec2 q, Vec2 q2) {
    const Vec2 da = p2 - p;
    const Vec2 db = q2 - q;
    const double la2 = dot(da, da);
    const double lb2 = dot(db, db);

    if (la2 != 0.0) {
        const double la = std::sqrt(la2);
        const double oq = orient2d(p, p2, q);
        const double oq2 = orient2d(p, p2, q2);
        // The orientation value is twice a triangle's area, so dividing it by A's length gives the
        // distance from A's line.
        if (std::abs(oq) / la <= segment_tolerance && std::abs(oq2) / la <= segment_tolerance) {
            const double tq = dot(q - p, da) / la2;
            const double tq2 = dot(q2 - p, da) / la2;
            const double t_start = std::max(std::min(tq, tq2), 0.0);
            const double t_end = std::min(std::max(tq, tq2), 1.0);
            // With A from (0,0) to (10,0) and B from (12,0) to (4,0), the parameters 1.2 and 0.4
            // give an overlap from 0.4 to 1.
            if (la * (t_end - t_start) > segment_tolerance)
                return {SegmentIntersection::CollinearOverlap{t_start, t_end}};
        }
    }

    const int op = sign_of(orient2d(q, q2, p));
    const int op2 = sign_of(orient2d(q, q2, p2));
    const int oq = sign_of(orient2d(p, p2, q));
    const int oq2 = sign_of(orient2d(p, p2, q2));
    // Zero differs from both other signs, so an end exactly on the other line can enter here; the
    // end test below then makes it a touch.
    if (op != op2 && oq != oq2) {
        const double n = cross(da, db);
        // Solves p + da·t = q + db·u by taking the cross product with db for t and with da for u;
        // clamping absorbs rounding.
        const double t = clamp01(cross(q - p, db) / n);
        const double u = clamp01(cross(q - p, da) / n);
        const Vec2 x = p + da * t;
        const bool near_end = length(x - p) <= segment_tolerance || length(x - p2) <= segment_tolerance ||
                              length(x - q) <= segment_tolerance || length(x - q2) <= segment_tolerance;
        if (near_end) return {SegmentIntersection::Touching{t, u, x}};
        return {SegmentIntersection::Crossing{t, u, x}};
    }

    std::optional<Candidate> best;
    auto consider = [&](Candidate c) {
        // On equal distances the earlier candidate stays, in the order p, p2, q, q2.
        if (c.distance <= segment_tolerance && (!best || c.distance < best->distance)) best = c;
    };
    Candidate c = foot(p, q, db, lb2);
    consider({c.distance, 0.0, c.u, c.point});
    c = foot(p2, q, db, lb2);
    consider({c.distance, 1.0, c.u, c.point});
    c = foot(q, p, da, la2);
    consider({c.distance, c.t, 0.0, c.point});
    c = foot(q2, p, da, la2);
    consider({c.distance, c.t, 1.0, c.point});
    if (best) return {SegmentIntersection::Touching{best->t, best->u, best->point}};
    return {SegmentIntersection::Disjoint{}};
}

}  // namespace vantric::model
