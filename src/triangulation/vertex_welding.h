// Snapping of nearly coincident polyline vertices onto one shared position, so that strings digitised
// apart meet exactly before they are triangulated. Works on the job's own copy of the polylines.
#pragma once

#include <cstdint>
#include <vector>

#include "model/vector_math.h"

namespace vantric::triangulation {

// One polyline of a triangulation request: arcs already expanded into points.
struct TriangulationPolyline {
    std::vector<model::Vec3> points;
    bool closed = false;
};

// Plan positions closer than this and elevations within `weld_elevation_tolerance` are one point.
inline constexpr double weld_plan_tolerance = 1e-4;
// The tolerance of "Weld & Retry" and of its trial.
inline constexpr double weld_retry_tolerance = 0.05;
// Elevations at most this far apart count as the same elevation, whatever the plan tolerance.
inline constexpr double weld_elevation_tolerance = 0.05;

// Every vertex, in polyline and vertex order, takes the position (x, y and z) of the first earlier
// representative within `tolerance` in plan and within 0.05 in elevation; a vertex without one becomes a
// representative itself. Representatives never move, so a chain of close points does not collapse.
// Returns the number of vertices whose position changed.
std::uint64_t weld_vertices(std::vector<TriangulationPolyline>& polylines, double tolerance);

}  // namespace vantric::triangulation
