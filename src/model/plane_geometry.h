// Planes of 3-D polygons and boxes of text labels. Pure; any thread.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "model/vector_math.h"

namespace vantric::model {

// An origin and two orthonormal axes spanning a polygon's best-fit plane. In-plane coordinates of p are
// ((p - origin)·u, (p - origin)·v).
struct PlaneBasis {
    Vec3 origin;
    Vec3 u{1, 0, 0};
    Vec3 v{0, 1, 0};
};

// Origin at the mean of the points; normal from Newell's method over the closed loop (horizontal when it
// vanishes); u = normalise(h × n) with h = z, or y when the normal is nearly vertical; v = normalise(n × u).
// A horizontal polygon gets u along world x and v along world y. No points: the horizontal basis at 0.
PlaneBasis polygon_plane_basis(std::span<const Vec3> points);

// The four world corners of a text label's box with its margin: top-left, top-right, bottom-right,
// bottom-left. The anchor is the top-left of the first line; lines run along the rotation (radians) and
// stack downwards; every corner keeps the anchor's height.
std::array<Vec3, 4> text_label_box(const Vec3& anchor, std::string_view text, double height, double rotation,
                                   double width);

}  // namespace vantric::model
