// The exact slow path of the orientation filter. CGAL's filtered kernel evaluates the determinant exactly
// when its interval arithmetic cannot decide; this is one of the two translation units that include CGAL.
#include "model/robust_predicates.h"

#include <cfloat>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

namespace vantric::model::detail {

namespace {
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
}

int orient2d_exact_sign(Vec2 p, Vec2 q, Vec2 r) {
    // CGAL's orientation(a, b, c) is the sign of (b - a) x (c - a); ours pivots on r.
    return static_cast<int>(CGAL::orientation(Kernel::Point_2(r.x, r.y), Kernel::Point_2(p.x, p.y),
                                              Kernel::Point_2(q.x, q.y)));
}

double orient2d_adapt(Vec2 p, Vec2 q, Vec2 r, double plain) {
    const int sign = orient2d_exact_sign(p, q, r);
    if (sign == 0) return 0.0;
    // Recompute the products without rounding error (the differences are still rounded) for a better
    // magnitude, then make sure the sign is the exact one.
    const double a = p.x - r.x, b = q.y - r.y, c = p.y - r.y, d = q.x - r.x;
    const double left = a * b, right = c * d;
    double value = (left - right) + (std::fma(a, b, -left) - std::fma(c, d, -right));
    if (!(value * sign > 0)) value = (plain * sign > 0) ? plain : sign * DBL_MIN;
    return value;
}

}  // namespace vantric::model::detail
