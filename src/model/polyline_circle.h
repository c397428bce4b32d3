// The full circle that the drawing tools store as a closed polyline of two half-circle arcs.
#pragma once

#include <optional>
#include <vector>

#include "model/design_object.h"

namespace vantric::model {

// The midpoint of the two vertices when the polyline is closed, has exactly two finite vertices more than
// 2^-52 apart (squared) and both bulges are ±1 (within 1e-9) of the same sign; otherwise none.
std::optional<Vec3> circle_centre_of_polyline(const std::vector<PolyVertex>& vertices, bool closed);

}  // namespace vantric::model
