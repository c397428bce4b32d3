// Plan orientation with an exact sign, for every decision of side, crossing and containment, and the
// point-in-ring test and the ring area built on it.
//
// orient2d(p, q, r) = (p.x - r.x)(q.y - r.y) - (p.y - r.y)(q.x - r.x): positive when p, q, r turn
// counter-clockwise. The plain floating-point value is trusted when its magnitude is at least
// 3.3306690621773724e-16 times |(p.x - r.x)(q.y - r.y) + (p.y - r.y)(q.x - r.x)| (the classic adaptive
// filter bound); otherwise the sign is decided by exact arithmetic. Any finite inputs; any thread.
#pragma once

#include <array>
#include <cmath>
#include <span>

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

// One edge's part in the even-odd test of a point against a ring: whether the edge from a to b crosses the
// ray from p towards +x. An edge counts when one end lies at or below p's height and the other above it, so
// that a ring vertex at p's height is counted once, and which side p lies on is the exact orientation sign:
// at mine coordinates the interpolated crossing x rounds a point a hair from the edge onto the wrong side.
// Finite x coordinates; a NaN height makes the edge count for nothing.
inline bool edge_crosses_ray(Point2 p, Point2 a, Point2 b) {
    if (a[1] <= p[1] && p[1] < b[1]) return orient2d_sign(a, b, p) > 0;
    if (b[1] <= p[1] && p[1] < a[1]) return orient2d_sign(a, b, p) < 0;
    return false;
}

// Twice the signed area of a ring (positive counter-clockwise, y up; closing edge implied), summed about its
// first point, so that a small ring far from the origin (a surveyed outline in map coordinates) keeps its area
// and orientation instead of losing them to the cancellation of large products. `xy` gives a point's x and y
// as a Point2; fewer than three points have no area.
template <typename Point, typename XY>
double twice_signed_area(std::span<const Point> ring, XY xy) {
    const std::size_t n = ring.size();
    if (n < 3) return 0;
    const Point2 origin = xy(ring[0]);
    double sum = 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Point2 a = xy(ring[i]), b = xy(ring[i + 1]);
        const double ax = a[0] - origin[0], ay = a[1] - origin[1];
        const double bx = b[0] - origin[0], by = b[1] - origin[1];
        sum += ax * by - bx * ay;
    }
    return sum;
}

inline double twice_signed_area(std::span<const Point2> ring) {
    return twice_signed_area(ring, [](const Point2& p) { return p; });
}

// Whether p lies inside the ring (its closing edge implied, either orientation) by the even-odd rule over
// `edge_crosses_ray`. A point on the boundary gets whichever answer the half-open rule gives it.
bool point_in_ring(Point2 p, std::span<const Point2> ring);

}  // namespace vantric::platform::geometry
