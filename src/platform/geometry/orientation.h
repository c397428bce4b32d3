// Plan orientation with an exact sign, for every decision of side, crossing and containment.
//
// orient2d(p, q, r) = (p.x - r.x)(q.y - r.y) - (p.y - r.y)(q.x - r.x): positive when p, q, r turn
// counter-clockwise. The plain floating-point value is trusted when its magnitude is at least
// 3.3306690621773724e-16 times |(p.x - r.x)(q.y - r.y) + (p.y - r.y)(q.x - r.x)| (the classic adaptive
// filter bound); otherwise the sign is decided by exact arithmetic. Any finite inputs; any thread.
#pragma once

#include <array>
#include <cmath>

namespace vantric::platform::geometry {

// A point in the plane: x, then y.
using Point2 = std::array<double, 2>;

namespace detail {
// Exact sign (-1, 0, +1) of orient2d; the slow path of the filter.
int orient2d_exact_sign(Point2 p, Point2 q, Point2 r);
// A value of orient2d with the exact sign, when the filter could not trust the plain value.
double orient2d_adapt(Point2 p, Point2 q, Point2 r, double plain);
}  // namespace detail

inline constexpr double orient2d_error_bound = 3.3306690621773724e-16;

// The orientation value; its sign is exact, its magnitude accurate to rounding.
inline double orient2d(Point2 p, Point2 q, Point2 r) {
    const double left = (p[0] - r[0]) * (q[1] - r[1]);
    const double right = (p[1] - r[1]) * (q[0] - r[0]);
    const double det = left - right;
    if (std::abs(det) >= orient2d_error_bound * std::abs(left + right)) return det;
    return detail::orient2d_adapt(p, q, r, det);
}

// -1, 0 or +1: the exact sign of orient2d.
inline int orient2d_sign(Point2 p, Point2 q, Point2 r) {
    const double left = (p[0] - r[0]) * (q[1] - r[1]);
    const double right = (p[1] - r[1]) * (q[0] - r[0]);
    const double det = left - right;
    if (std::abs(det) >= orient2d_error_bound * std::abs(left + right)) return (det > 0) - (det < 0);
    return detail::orient2d_exact_sign(p, q, r);
}

}  // namespace vantric::platform::geometry
