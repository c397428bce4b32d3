// The camera maths of every view, as pure functions of their arguments: f64 vectors and matrices, the
// projection with reversed depth, the view direction, the depth range of a box along the view, and the CPU
// side of culling and sizing on screen (frustum planes, camera axes, boxes projected to NDC and to pixels).
//
// Conventions. Matrices are 4 × 4, column-major and act on column vectors (clip = M · (x, y, z, 1)). View
// space is right-handed with the camera looking down its −z axis. Depth is reversed: the near plane maps to
// depth 1 and the far plane to depth 0, so the depth target is cleared to 0 and tested greater-or-equal, and
// wherever depths are compared on the CPU the larger one is nearer. Projections are built in f64; the GPU
// gets them converted to f32.
//
// Any thread; nothing here keeps state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "rendering/gpu_records.h"

namespace vantric::rendering {

// 2^-52, the f64 machine epsilon: the squared length under which eye and target count as one point.
inline constexpr double kCoincidentSquaredLength = 2.220446049250313e-16;

struct DVec3 {
    double x = 0.0, y = 0.0, z = 0.0;
    friend DVec3 operator+(DVec3 a, DVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend DVec3 operator-(DVec3 a, DVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend DVec3 operator-(DVec3 a) { return {-a.x, -a.y, -a.z}; }
    friend DVec3 operator*(DVec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    bool operator==(const DVec3&) const = default;
};
double dot(DVec3 a, DVec3 b);
DVec3 cross(DVec3 a, DVec3 b);
double length(DVec3 v);
// v / |v|, or v itself when its length is zero.
DVec3 normalize(DVec3 v);
// v / |v|, or none when 1 / |v| is not a finite positive number (zero, infinite or NaN length).
std::optional<DVec3> try_normalize(DVec3 v);
// v / |v|, or the zero vector under the same rule: degenerate axes contribute no movement.
DVec3 normalize_or_zero(DVec3 v);

// An axis-aligned world box (f64 metres, true elevations unless said otherwise).
struct WorldBox {
    DVec3 min, max;
    DVec3 centre() const { return (min + max) * 0.5; }
    bool operator==(const WorldBox&) const = default;
};

// A 4 × 4 matrix of 64-bit floats, column-major, acting on column vectors.
struct DMat4 {
    std::array<double, 16> m{};
    static DMat4 identity();
    static DMat4 translation(DVec3 offset);
    static DMat4 scale(DVec3 factors);
    double& at(int row, int column) { return m[column * 4 + row]; }
    double at(int row, int column) const { return m[column * 4 + row]; }
    friend DMat4 operator*(const DMat4& a, const DMat4& b);
    // (x, y, z, w) = M · (v, w_in)
    std::array<double, 4> apply(DVec3 v, double w = 1.0) const;
    std::array<double, 4> apply_homogeneous(const std::array<double, 4>& v) const;
    // The inverse (Gauss-Jordan with partial pivoting), or none when the matrix is singular or not finite.
    std::optional<DMat4> inverse() const;
    // Element by element.
    Mat4 to_f32() const;
};

// The projection part of a camera. Perspective uses `vertical_fov`, `aspect` and the clip distances;
// orthographic spans −aspect·h..aspect·h by −h..h around the view axis, h = `ortho_half_height`.
// `near_limit` and `max_clip_span` bound the clip range of a perspective view; the projection does not
// read them. (They come last so that the six-value brace form of the older record still means what it did.)
struct ProjectionParams {
    double aspect = 1.0;              // viewport width / height
    double clip_near = 0.1;           // > 0 for perspective
    double clip_far = 1000.0;
    double ortho_half_height = 1.0;   // world units
    double vertical_fov = 0.6981317007977318;  // radians (40°)
    bool perspective = false;
    double near_limit = 0.25;
    double max_clip_span = 150000.0;
};

// The right-handed projection with depth 0..1, then reversed (depth' = 1 − depth): near → 1, far → 0.
DMat4 camera_projection_matrix(const ProjectionParams& params);

// Unit direction from eye to target; when they coincide (|d|² ≤ 2^-52) the direction of yaw and pitch,
// (cos pitch · cos yaw, cos pitch · sin yaw, sin pitch).
DVec3 view_direction(DVec3 eye, DVec3 target, double yaw, double pitch);
// A view that looks straight down: direction z at most −0.999999.
bool looks_straight_down(DVec3 direction);

// What the depth of a box along the view depends on.
struct DepthView {
    DVec3 eye;     // exaggerated world space
    DVec3 target;
    double yaw = 0.0;
    double pitch = 0.0;
    DVec3 scene_origin;
    double vertical_exaggeration = 1.0;
};

struct DepthRange {
    double min = 0.0;
    double max = 0.0;
};

// Minimum and maximum of (corner′ − eye) · direction over the 8 corners of the world box, each corner's z
// exaggerated about the origin's z first. Starts at (+∞, −∞); a corner whose depth is NaN changes nothing,
// so a box of NaNs gives (+∞, −∞).
DepthRange bounds_depth_range_along_view(const DepthView& view, DVec3 box_min, DVec3 box_max);

// Left, right, bottom, top, far (depth ≥ 0) and near (depth ≤ 1) planes of a view-projection, from its rows
// r0..r3: r3 + r0, r3 − r0, r3 + r1, r3 − r1, r2, r3 − r2. Not normalised; inside is where n·p + w ≥ 0.
using FrustumPlanes = std::array<Vec4, 6>;
FrustumPlanes frustum_planes(const Mat4& view_proj);

// True unless the box lies wholly on the outside of one plane: for each plane the box corner furthest along
// its normal (per axis the maximum where the normal component is ≥ 0, else the minimum) must give a value
// ≥ 0; a NaN value counts as outside. A box touching a plane (value 0) is inside.
bool aabb_in_frustum(const FrustumPlanes& planes, Vec3 box_min, Vec3 box_max);
// The same test against any list of planes (the clip range uses only the four side planes).
bool aabb_inside_planes(std::span<const Vec4> planes, Vec3 box_min, Vec3 box_max);

// The camera's right and up axes in scene space: the first and second columns of the inverse of
// `view_proj` (f32, by cofactors), each normalised; an axis whose 1 / length is not a finite positive number
// is (0, 0, 0).
struct CameraAxes {
    Vec3 right{};
    Vec3 up{};
};
CameraAxes camera_right_up_axes(const Mat4& view_proj);

// The NDC rectangle (min x, min y, max x, max y) of the box's 8 projected corners; none when a corner has
// clip w ≤ 1e-6 (the box reaches behind the camera).
struct NdcRect {
    float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;
    bool operator==(const NdcRect&) const = default;
};
std::optional<NdcRect> project_box_ndc_bounds(const Mat4& view_proj, Vec3 box_min, Vec3 box_max);

// The box's pixel rectangle in a viewport of that size (rows top to bottom), with one pixel of margin on
// every side and clamped to the viewport; none when the NDC bounds are none. Float-to-u32 conversions
// saturate (negative and NaN → 0).
struct PixelRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};
std::optional<PixelRect> projected_box_pixel_rect(const Mat4& view_proj, Vec3 box_min, Vec3 box_max,
                                                  float viewport_width, float viewport_height);

}  // namespace vantric::rendering
