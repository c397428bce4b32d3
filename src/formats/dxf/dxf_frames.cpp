/*
 * Provides the 4x4 matrices that place DXF entities: elementary transforms, the axes belonging to
 * an extrusion direction, and the stack of nested block transforms. Points are column vectors, so
 * in a product the rightmost matrix acts first. A separate test tells whether a transform still
 * maps arcs to arcs.
 */
#include "formats/dxf/dxf_frames.h"

#include <cmath>

namespace vantric::formats::dxf {

using model::Vec3;
namespace {

double dot3(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross3(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length_squared(const Vec3& v) { return dot3(v, v); }

// The unit vector, or nothing when the length is zero or not finite.
std::optional<Vec3> normalized(const Vec3& v) {
    double length = std::sqrt(length_squared(v));
    if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
    return Vec3{v.x / length, v.y / length, v.z / length};
}

}  // namespace

Mat4 Mat4::translation(const Vec3& t) {
    Mat4 r;
    r(0, 3) = t.x, r(1, 3) = t.y, r(2, 3) = t.z;
    return r;
}

Mat4 Mat4::rotation_z(double a) {
    Mat4 r;
    double c = std::cos(a), s = std::sin(a);
    r(0, 0) = c, r(0, 1) = -s;
    r(1, 0) = s, r(1, 1) = c;
    return r;
}

Mat4 Mat4::scale(double sx, double sy, double sz) {
    Mat4 r;
    r(0, 0) = sx, r(1, 1) = sy, r(2, 2) = sz;
    return r;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a(i, k) * b(k, j);
            r(i, j) = sum;
        }
    }
    return r;
}

// The arbitrary axis algorithm of DXF. Extrusions that are tiny, non-finite or practically +Z give
// the default matrix.
Mat4 ocs_from_extrusion(const Vec3& extrusion) {
    if (!(length_squared(extrusion) > dxf_epsilon)) return Mat4{};
    auto n = normalized(extrusion);
    if (!n) return Mat4{};
    Vec3 d{n->x, n->y, n->z - 1.0};
    if (length_squared(d) <= 1e-10) return Mat4{};
    constexpr double limit = 1.0 / 64.0;
    // Close to the Z axis the cross product with Z would nearly vanish, so Y is used instead. For
    // (0, 0, -1) this yields the axes (-1, 0, 0) and (0, 1, 0), a mirrored X.
    Vec3 ax = (std::abs(n->x) < limit && std::abs(n->y) < limit) ? cross3({0, 1, 0}, *n) : cross3({0, 0, 1}, *n);
    auto ax_unit = normalized(ax);
    if (!ax_unit || length_squared(*ax_unit) <= dxf_epsilon) return Mat4{};
    auto ay = normalized(cross3(*n, *ax_unit));
    if (!ay || length_squared(*ay) <= dxf_epsilon) return Mat4{};
    Mat4 r;
    const Vec3 columns[3] = {*ax_unit, *ay, *n};
    for (int c = 0; c < 3; ++c) {
        r(0, c) = columns[c].x;
        r(1, c) = columns[c].y;
        r(2, c) = columns[c].z;
    }
    return r;
}

void push_block_transform(TransformStack& stack, const Mat4& ocs, const Vec3& insertion, double angle_radians,
                          double sx, double sy, double sz, const Vec3& base) {
    // Read from the right: move the base to the origin, scale, rotate, insert, turn into the
    // extrusion's axes, then apply the enclosing block. With base x = 1, scale 2, no rotation and
    // insertion x = 10, x = 3 becomes 14. The pushed matrix already contains the outer ones.
    stack.push_back(current_transform(stack) * ocs * Mat4::translation(insertion) * Mat4::rotation_z(angle_radians) *
                    Mat4::scale(sx, sy, sz) * Mat4::translation({-base.x, -base.y, -base.z}));
}

// Gives 1 or -1 for the turning direction, or nothing when arcs would be distorted. It checks that
// the images of the X and Y unit vectors stay level, equally long and perpendicular. Scaling by
// (2, 2, 1) gives 1, (-1, 1, 1) gives -1, and (2, 1, 1) gives nothing.
std::optional<double> transform_keeps_arcs(const Mat4& transform) {
    Vec3 o = transform.point({0, 0, 0});
    Vec3 x = transform.point({1, 0, 0});
    Vec3 y = transform.point({0, 1, 0});
    if (!(std::abs(x.z - o.z) <= 1e-5) || !(std::abs(y.z - o.z) <= 1e-5)) return std::nullopt;
    double ux = x.x - o.x, uy = x.y - o.y, vx = y.x - o.x, vy = y.y - o.y;
    double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (!(lu > dxf_epsilon) || !(lv > dxf_epsilon)) return std::nullopt;
    if (!(std::abs(lu - lv) <= std::fmax(lu, lv) * 1e-4)) return std::nullopt;
    if (!(std::abs(ux * vx + uy * vy) <= lu * lv * 1e-4)) return std::nullopt;
    double det = ux * vy - uy * vx;
    if (!(std::abs(det) > dxf_epsilon)) return std::nullopt;
    return det > 0 ? 1.0 : -1.0;
}

}  // namespace vantric::formats::dxf
