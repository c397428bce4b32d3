// Plain 2-D and 3-D vectors of f64 metres with the few operations geometry code needs.
#pragma once

#include <cmath>

namespace vantric::model {

struct Vec2 {
    double x = 0.0;
    double y = 0.0;

    friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
};

constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
constexpr double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
constexpr double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline double length(Vec2 a) { return std::sqrt(dot(a, a)); }

constexpr Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator*(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

constexpr Vec2 plan(const Vec3& a) { return {a.x, a.y}; }

// An axis-aligned box, world coordinates in metres: the one box of meshes, drill holes, design objects and
// the scene's draw ranges.
struct Box3 {
    Vec3 min;
    Vec3 max;
    friend constexpr bool operator==(const Box3&, const Box3&) = default;
};

// Grows the box to hold the other box: each side moves out to the other's, never in. A NaN coordinate of
// the other leaves that side as it was.
constexpr void include(Box3& box, const Box3& other) {
    const auto low = [](double a, double b) { return b < a ? b : a; };
    const auto high = [](double a, double b) { return a < b ? b : a; };
    box.min = {low(box.min.x, other.min.x), low(box.min.y, other.min.y), low(box.min.z, other.min.z)};
    box.max = {high(box.max.x, other.max.x), high(box.max.y, other.max.y), high(box.max.z, other.max.z)};
}

// Grows the box to hold p.
constexpr void include(Box3& box, const Vec3& p) { include(box, Box3{p, p}); }

}  // namespace vantric::model
