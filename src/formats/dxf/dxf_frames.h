// Coordinate frames of the DXF conversion: object coordinate systems, the transform stack of block
// instances, and the test whether a transform keeps circular arcs circular.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "model/design_object.h"

namespace vantric::formats::dxf {

using model::Vec3;

inline constexpr double dxf_epsilon = 2.220446049250313e-16;

// A 4 x 4 transform from local to world coordinates, row-major: world = m * (local, 1).
struct Mat4 {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    double operator()(int row, int col) const { return m[static_cast<std::size_t>(row * 4 + col)]; }
    double& operator()(int row, int col) { return m[static_cast<std::size_t>(row * 4 + col)]; }
    static Mat4 identity() { return {}; }
    static Mat4 translation(const Vec3& t);
    static Mat4 rotation_z(double radians);
    static Mat4 scale(double sx, double sy, double sz);
    Vec3 point(const Vec3& p) const;
    Vec3 direction(const Vec3& d) const;
};

// Inline: every vertex of the conversion passes through one of them.
inline Vec3 Mat4::point(const Vec3& p) const {
    const Mat4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

inline Vec3 Mat4::direction(const Vec3& d) const {
    const Mat4& a = *this;
    return {a(0, 0) * d.x + a(0, 1) * d.y + a(0, 2) * d.z, a(1, 0) * d.x + a(1, 1) * d.y + a(1, 2) * d.z,
            a(2, 0) * d.x + a(2, 1) * d.y + a(2, 2) * d.z};
}

Mat4 operator*(const Mat4& a, const Mat4& b);

// The transforms from entity coordinates to world coordinates; the current one is the last.
using TransformStack = std::vector<Mat4>;

inline Mat4 current_transform(const TransformStack& stack) { return stack.empty() ? Mat4{} : stack.back(); }

// The object coordinate system of an extrusion direction (the arbitrary axis algorithm); the identity for a
// zero, non-finite or +Z direction, and wherever an axis cannot be normalised.
Mat4 ocs_from_extrusion(const Vec3& extrusion);

// Appends current x ocs x translation(insertion) x rotation_z(angle) x scale x translation(-base).
void push_block_transform(TransformStack& stack, const Mat4& ocs, const Vec3& insertion, double angle_radians,
                          double sx, double sy, double sz, const Vec3& base);

// Whether the transform maps circles in plan to circles in plan, and then +1, or -1 when it mirrors.
std::optional<double> transform_keeps_arcs(const Mat4& transform);

}  // namespace vantric::formats::dxf
