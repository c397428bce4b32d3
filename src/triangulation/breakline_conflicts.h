// Reports on breakline edges that cannot both become constraints of one single-valued terrain: an elevation
// conflict between two 3-D segments, two ends that nearly coincide, and the diagnosis that runs after the
// triangulator refused a constraint. Pure functions of their arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/vector_math.h"
#include "triangulation/creation_errors.h"

namespace vantric::triangulation {

// One polyline of a breakline terrain: the boundary rings first (closed), then the open breaklines. Its
// position in the list is its polyline number in every report.
struct BreaklineEntry {
    std::span<const model::Vec3> points;
    bool closed = false;
};

struct BreaklineSegment {
    std::uint32_t polyline = 0;
    std::uint32_t segment = 0;
    model::Vec3 start;
    model::Vec3 end;
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;  // plan box
};

// Every segment of every entry, entry by entry and in segment order: n segments for a closed entry of n
// points (the last one closing back to point 0), n - 1 for an open one.
std::vector<BreaklineSegment> breakline_segments(std::span<const BreaklineEntry> entries);

// Elevations farther apart than this where two edges meet are a conflict.
inline constexpr double breakline_elevation_tolerance = 0.05;

// The elevation conflict of two 3-D segments where they cross, touch or overlap in plan; nothing when
// they are compatible.
std::optional<std::string> describe_breakline_conflict(const model::Vec3& a_start, const model::Vec3& a_end,
                                                       const model::Vec3& b_start, const model::Vec3& b_end);

// The closest pair of ends less than 0.05 apart in plan, or nothing.
std::optional<std::string> describe_nearest_endpoints(const model::Vec3& a_start, const model::Vec3& a_end,
                                                      const model::Vec3& b_start, const model::Vec3& b_end);

// "[x, y, z]" with three decimals each.
std::string format_point3(const model::Vec3& p);

// The error that ends a build after the triangulator refused `refused`: a `BreaklineConflictFailure` of
// kind `Geometric` naming the first partner edge found, or a plain text when no partner is found.
CreationError diagnose_refused_segment(std::span<const BreaklineSegment> segments, const BreaklineSegment& refused);

}  // namespace vantric::triangulation
