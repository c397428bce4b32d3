// The checks and texts of the triangulation edit commands that need no application state, for the
// commands' start operations on the interface thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "model/design_object.h"
#include "model/vector_math.h"

namespace vantric::triangulation_editing::cuts {

// The slice's range check, made before the surface is looked up: "Z min must be less than Z max" unless
// z_min < z_max (a bound that is not a number fails it too).
Status check_slice_range(double z_min, double z_max);

// The clip boundary as the job receives it: the polyline flattened (arcs as their points, closed, first
// point not repeated). "Selected object is not a closed polyline" for a missing object, a point, a text or
// an open polyline; "Selected polyline has fewer than 3 boundary points".
Result<std::vector<model::Vec3>> clip_boundary_points(const model::DesignObject* boundary);

// The slice command's activity detail "{name} · {z_min} to {z_max}", each number in the fewest digits that
// read back to the same value and without an exponent (100.0 shows as 100).
std::string slice_activity_detail(std::string_view name, double z_min, double z_max);

}  // namespace vantric::triangulation_editing::cuts
