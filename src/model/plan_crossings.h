// Where two polyline segments cross in plan, each segment a straight line or a circular arc given by its
// bulge, with the parameter of the crossing along each (0 at the start, 1 at the end; for an arc the fraction
// of its sweep). Tolerances are 1e-4 in length, as for straight segments. Pure; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "model/design_object.h"
#include "model/vector_math.h"

namespace vantric::model {

// The plan shape of one polyline segment: a line, or an arc when the bulge and the chord are not negligible.
struct PlanSegment {
    Vec2 start, end;
    bool arc = false;
    Vec2 centre;
    double radius = 0.0;
    double start_angle = 0.0;  // of start − centre
    double sweep = 0.0;        // 4·atan(bulge), positive counter-clockwise

    double length() const;
};

PlanSegment plan_segment(const PolyVertex& from, const PolyVertex& to);

struct PlanCrossing {
    Vec2 point;
    double t_first = 0.0;   // along the first segment
    double t_second = 0.0;  // along the second
};

// Up to two crossings.
struct PlanCrossings {
    std::array<PlanCrossing, 2> items{};
    std::size_t count = 0;
    void add(const PlanCrossing& c) { items[count++] = c; }
    std::span<const PlanCrossing> view() const { return {items.data(), count}; }
};

// Line and line as `intersect_segments_xy` (a crossing or a touch counts, a collinear overlap does not);
// line and arc, arc and line, arc and arc by their circles, kept where they lie on the arcs' sweeps.
PlanCrossings intersect_plan_segments(const PlanSegment& a, const PlanSegment& b);

// A line (not an arc) against an arc; the line's parameter first.
PlanCrossings intersect_line_arc(const PlanSegment& line, const PlanSegment& arc);

// Whether a crossing at parameter t lies on a segment of length `length` more than 1e-4 from both its ends
// (and the segment is longer than 2e-4): a place where a new vertex can be inserted.
bool insertable_crossing(double t, double length);

// The segments of a polyline: n for a closed one, n − 1 for an open one, none below two vertices.
std::size_t polyline_segment_count(const DesignPolyline& polyline);
PlanSegment polyline_segment(const DesignPolyline& polyline, std::size_t i);

// Whether any two of the polylines (never one with itself) cross in plan at a point where a vertex could be
// inserted into either: false for fewer than two. Very many segment pairs count as crossing without a test.
bool polylines_have_insertable_crossing(std::span<const DesignPolyline* const> polylines);

}  // namespace vantric::model
