/*
 * Recognises a circle stored as two half-turn arcs and returns the point halfway between its
 * vertices.
 */
#include "model/polyline_circle.h"

#include <cmath>

namespace vantric::model {

std::optional<Vec3> circle_centre_of_polyline(const std::vector<PolyVertex>& vertices, bool closed) {
    if (vertices.size() != 2 || !closed) return std::nullopt;
    const auto& a = vertices[0];
    const auto& b = vertices[1];
    for (const double v : {a.pos.x, a.pos.y, a.pos.z, b.pos.x, b.pos.y, b.pos.z})
        if (!std::isfinite(v)) return std::nullopt;
    const double dx = a.pos.x - b.pos.x, dy = a.pos.y - b.pos.y, dz = a.pos.z - b.pos.z;
    if (!(dx * dx + dy * dy + dz * dz > 2.220446049250313e-16)) return std::nullopt;
    // A bulge is the tangent of a quarter of the arc's angle, so ±1 means a half turn. The negated
    // tests also refuse NaN.
    if (!(std::abs(std::abs(a.bulge) - 1.0) <= 1e-9) || !(std::abs(std::abs(b.bulge) - 1.0) <= 1e-9))
        return std::nullopt;
    if (std::signbit(a.bulge) != std::signbit(b.bulge)) return std::nullopt;
    return Vec3{(a.pos.x + b.pos.x) * 0.5, (a.pos.y + b.pos.y) * 0.5, (a.pos.z + b.pos.z) * 0.5};
}

}  // namespace vantric::model
