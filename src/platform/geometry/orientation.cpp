// The exact slow path of the orientation filter. The geometry kernel's filtered predicates evaluate the
// determinant exactly when their interval arithmetic cannot decide.
#include "platform/geometry/orientation.h"

#include <cfloat>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

namespace vantric::platform::geometry::detail {

namespace {
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
}

int orient2d_exact_sign(Point2 p, Point2 q, Point2 r) {
    // The kernel's orientation(a, b, c) is the sign of (b - a) x (c - a); ours pivots on r.
    return static_cast<int>(CGAL::orientation(Kernel::Point_2(r[0], r[1]), Kernel::Point_2(p[0], p[1]),
                                              Kernel::Point_2(q[0], q[1])));
}

double orient2d_adapt(Point2 p, Point2 q, Point2 r, double plain) {
    const int sign = orient2d_exact_sign(p, q, r);
    if (sign == 0) return 0.0;
    // Recompute the products without rounding error (the differences are still rounded) for a better
    // magnitude, then make sure the sign is the exact one.
    const double a = p[0] - r[0], b = q[1] - r[1], c = p[1] - r[1], d = q[0] - r[0];
    const double left = a * b, right = c * d;
    double value = (left - right) + (std::fma(a, b, -left) - std::fma(c, d, -right));
    if (!(value * sign > 0)) value = (plain * sign > 0) ? plain : sign * DBL_MIN;
    return value;
}

}  // namespace vantric::platform::geometry::detail

namespace vantric::platform::geometry {

bool point_in_ring(Point2 p, std::span<const Point2> ring) {
    bool inside = false;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i)
        if (edge_crosses_ray(p, ring[i], ring[(i + 1) % n])) inside = !inside;
    return inside;
}

}  // namespace vantric::platform::geometry
