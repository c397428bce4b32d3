// How two straight segments meet in plan, with one distance tolerance of 1e-4 for every comparison and
// exact orientation signs. Pure; any thread.
#pragma once

#include <variant>

#include "model/vector_math.h"

namespace vantric::model {

struct SegmentIntersection {
    // The segments do not meet within the tolerance.
    struct Disjoint {};
    // A proper crossing: parameters along A (t) and B (u), both within [0, 1], and the plan point.
    struct Crossing {
        double t = 0.0;
        double u = 0.0;
        Vec2 point;
    };
    // A contact at or within 1e-4 of an end of either segment; the point is the foot on the other segment.
    struct Touching {
        double t = 0.0;
        double u = 0.0;
        Vec2 point;
    };
    // B lies along A over [t_start, t_end] of A (0 <= t_start < t_end <= 1).
    struct CollinearOverlap {
        double t_start = 0.0;
        double t_end = 0.0;
    };

    std::variant<Disjoint, Crossing, Touching, CollinearOverlap> value;

    template <typename T> const T* get_if() const { return std::get_if<T>(&value); }
};

inline constexpr double segment_tolerance = 1e-4;

// Segment A from p to p2, segment B from q to q2.
SegmentIntersection intersect_segments_xy(Vec2 p, Vec2 p2, Vec2 q, Vec2 q2);

}  // namespace vantric::model
