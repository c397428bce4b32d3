/*
 * Turns world points into viewport pixels, and cursor positions into world rays or points. The
 * matrix routines apply a view-projection, or its inverse at depths 1 and 0, and divide by w. The
 * two routines that give a cursor point use no matrix: they step from the eye along the view's
 * right and up axes, scaled by the view distance. A failed matrix step travels up as an empty
 * optional, which projected_circle_radius replaces by a fixed size.
 */
#include "rendering/graphics/viewport_projection.h"

#include <cmath>

namespace vantric::rendering::graphics {
namespace {

// Tested as !(|w| > kTinyW), a form that refuses a NaN w together with one near zero.
constexpr double kTinyW = 0x1p-52;

// NDC of the cursor and the viewport's width over height.
struct Ndc {
    double x = 0.0, y = 0.0, aspect = 1.0;
};
Ndc cursor_ndc(const ViewCamera& camera) {
    const double width = static_cast<double>(camera.viewport.width);
    const double height = static_cast<double>(camera.viewport.height);
    // Pixel y runs down and NDC y up, hence the opposite signs: in an 800 × 600 viewport the
    // cursor (200, 150) gives x = 400 / 800 − 1 = −0.5 and y = 1 − 300 / 600 = 0.5.
    return {2.0 * camera.cursor[0] / width - 1.0, 1.0 - 2.0 * camera.cursor[1] / height,
            width / std::fmax(height, 1.0)};
}

std::optional<DVec3> unproject(const DMat4& inverse, double x, double y, double depth) {
    const auto p = inverse.apply_homogeneous({x, y, depth, 1.0});
    if (!(std::fabs(p[3]) > kTinyW)) return std::nullopt;
    return DVec3{p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

std::optional<ScreenRay> ray_between(DVec3 near, DVec3 far) {
    const auto direction = try_normalize(far - near);
    if (!direction) return std::nullopt;
    return ScreenRay{near, *direction};
}

// The camera's unit direction with its right and up vectors (zero when they cannot be made).
struct ViewBasis {
    DVec3 d, right, up;
};
ViewBasis view_basis(const ViewCamera& camera) {
    const DVec3 d = camera_direction(camera);
    // Up is rebuilt from right and d, so it is perpendicular to the view even when camera.up
    // leans. If camera.up is parallel to d, both axes are zero and the cursor offset vanishes.
    const DVec3 right = normalize_or_zero(cross(d, camera.up));
    return {d, right, normalize_or_zero(cross(right, d))};
}

}  // namespace

std::optional<ViewportPoint> world_to_viewport(const DMat4& m, DVec3 point, double width, double height) {
    const auto k = m.apply(point);
    if (!(std::fabs(k[3]) > kTinyW)) return std::nullopt;
    const double depth = k[2] / k[3];
    if (!(depth >= 0.0 && depth <= 1.0)) return std::nullopt;
    return ViewportPoint{(k[0] / k[3] * 0.5 + 0.5) * width, (0.5 - k[1] / k[3] * 0.5) * height};
}

std::optional<ScreenRay> screen_ray_through_point(const DMat4& m, DVec3 point) {
    const auto k = m.apply(point);
    if (!(std::fabs(k[3]) > kTinyW)) return std::nullopt;
    const auto inverse = m.inverse();
    if (!inverse) return std::nullopt;
    const double x = k[0] / k[3], y = k[1] / k[3];
    // Depth is reversed, so 1 is the near plane; swapping the two depths would turn the ray round.
    const auto near = unproject(*inverse, x, y, 1.0);
    const auto far = unproject(*inverse, x, y, 0.0);
    if (!near || !far) return std::nullopt;
    return ray_between(*near, *far);
}

std::array<double, 2> projected_circle_radius(const DMat4& m, DVec3 centre, DVec3 u, DVec3 v, double width,
                                              double height, double diameter) {
    const auto q0 = world_to_viewport(m, centre, width, height);
    const auto q1 = world_to_viewport(m, centre + u * (diameter / 2.0), width, height);
    const auto q2 = world_to_viewport(m, centre + v * (diameter / 2.0), width, height);
    if (!q0 || !q1 || !q2) return {2.0, 2.0};
    // The sum bounds the outline of a tilted disc from above: axis offsets of 3 and 4 pixels in x
    // give 7, where the ellipse itself reaches 5.
    return {std::fmax(std::fabs(q1->x - q0->x) + std::fabs(q2->x - q0->x), 1.0),
            std::fmax(std::fabs(q1->y - q0->y) + std::fabs(q2->y - q0->y), 1.0)};
}

std::optional<ScreenRay> cursor_ray(const ViewCamera& camera) {
    const auto inverse = camera_matrices(camera).inverse();
    if (!inverse) return std::nullopt;
    const Ndc ndc = cursor_ndc(camera);
    const auto near = unproject(*inverse, ndc.x, ndc.y, 1.0);
    const auto far = unproject(*inverse, ndc.x, ndc.y, 0.0);
    if (!near || !far) return std::nullopt;
    return ray_between(*near, *far);
}

std::optional<DVec3> cursor_world_position(const ViewCamera& camera, double elevation) {
    const double oz = camera.scene_origin.z;
    const ViewBasis b = view_basis(camera);
    if (camera.slice) {
        // On the section itself, the plane through the eye that the slab is centred on. The focal plane lies a
        // view's half-height beyond it, outside a thin slab: a point there would be off the section and
        // everything drawn at it clipped away.
        const Ndc ndc = cursor_ndc(camera);
        const double D = camera.view_distance;
        DVec3 p = camera.eye + b.right * (ndc.x * ndc.aspect * D) + b.up * (ndc.y * D);
        // Undoes the vertical exaggeration about the origin: with oz = 100 and a scale of 5, z =
        // 150 becomes 110. The elevation argument plays no part in this branch.
        p.z = (p.z - oz) / camera.vertical_scale + oz;
        return p;
    }
    if (!(std::fabs(b.d.z) > 0x1p-52)) return std::nullopt;
    const Ndc ndc = cursor_ndc(camera);
    const double D = camera.view_distance;
    const DVec3 q = camera.eye + b.d * D + b.right * (ndc.x * ndc.aspect * D) + b.up * (ndc.y * D);
    const double plane = (elevation - oz) * camera.vertical_scale + oz;
    // Slides q along the view onto the exaggerated plane. The step may be negative, and the D
    // stepped along d above does not change where the line meets the plane.
    const DVec3 hit = q + b.d * ((plane - q.z) / b.d.z);
    if (!std::isfinite(hit.x) || !std::isfinite(hit.y)) return std::nullopt;
    return DVec3{hit.x, hit.y, elevation};
}

DVec3 cursor_focal_point(const ViewCamera& camera) {
    const ViewBasis b = view_basis(camera);
    const Ndc ndc = cursor_ndc(camera);
    const double D = camera.view_distance;
    // The depth comes from the target, the sideways offsets from the view distance. Unlike
    // cursor_world_position, z stays exaggerated here.
    const double h = std::fabs(dot(camera.target - camera.eye, b.d));
    return camera.eye + b.d * h + b.right * (ndc.x * ndc.aspect * D) + b.up * (ndc.y * D);
}

}  // namespace vantric::rendering::graphics
