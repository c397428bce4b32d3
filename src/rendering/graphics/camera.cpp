#include "rendering/graphics/camera.h"

#include <algorithm>
#include <cmath>

namespace vantric::rendering::graphics {

double dot(DVec3 a, DVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
DVec3 cross(DVec3 a, DVec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
DVec3 normalize(DVec3 v) {
    double length = std::sqrt(dot(v, v));
    return length > 0.0 ? v * (1.0 / length) : v;
}

DMat4 DMat4::identity() {
    DMat4 out;
    for (int i = 0; i < 4; ++i) out.at(i, i) = 1.0;
    return out;
}

DMat4 operator*(const DMat4& a, const DMat4& b) {
    DMat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a.at(r, k) * b.at(k, c);
            out.at(r, c) = sum;
        }
    return out;
}

std::array<double, 4> DMat4::apply(DVec3 v, double w) const {
    std::array<double, 4> out{};
    for (int r = 0; r < 4; ++r) out[r] = at(r, 0) * v.x + at(r, 1) * v.y + at(r, 2) * v.z + at(r, 3) * w;
    return out;
}

std::optional<DMat4> DMat4::inverse() const {
    // Gauss-Jordan elimination with partial pivoting.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = at(r, c);
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (a[pivot][c] == 0.0 || !std::isfinite(a[pivot][c])) return std::nullopt;
        if (pivot != c)
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        const double inv = 1.0 / a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    DMat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.at(r, c) = a[r][c + 4];
    return out;
}

Mat4 DMat4::to_f32() const {
    Mat4 out{};
    for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
    return out;
}

DMat4 camera_projection_matrix(const ProjectionParams& p) {
    DMat4 out;
    const double n = p.clip_near, f = p.clip_far;
    if (p.perspective) {
        const double k = std::cos(p.vertical_fov / 2.0) / std::sin(p.vertical_fov / 2.0);
        out.at(0, 0) = k / p.aspect;
        out.at(1, 1) = k;
        out.at(2, 2) = n / (f - n);
        out.at(3, 2) = -1.0;
        out.at(2, 3) = n * f / (f - n);
    } else {
        const double h = p.ortho_half_height, w = p.aspect * h;
        out.at(0, 0) = 1.0 / w;
        out.at(1, 1) = 1.0 / h;
        out.at(2, 2) = 1.0 / (f - n);
        out.at(2, 3) = f / (f - n);
        out.at(3, 3) = 1.0;
    }
    return out;
}

ViewCamera ViewCamera::initial(std::uint32_t width, std::uint32_t height) {
    ViewCamera camera;
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    camera.aspect = static_cast<double>(width) / static_cast<double>(height);
    camera.viewport = {0, 0, width, height};
    return camera;
}

ProjectionParams ViewCamera::projection() const {
    return {aspect, near, far, view_distance, field_of_view, perspective};
}

DVec3 view_direction(DVec3 eye, DVec3 target, double yaw, double pitch) {
    DVec3 d = target - eye;
    if (dot(d, d) <= 2.220446049250313e-16) {
        d = {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)};
    }
    return normalize(d);
}

namespace {

DMat4 view_matrix(const ViewCamera& camera, DVec3 scene_origin) {
    const DVec3 f = view_direction(camera.eye, camera.target, camera.yaw, camera.pitch);
    const DVec3 e = camera.eye - scene_origin;
    const DVec3 s = normalize(cross(f, camera.up));
    const DVec3 u = cross(s, f);
    DMat4 v = DMat4::identity();
    v.at(0, 0) = s.x, v.at(0, 1) = s.y, v.at(0, 2) = s.z, v.at(0, 3) = -dot(s, e);
    v.at(1, 0) = u.x, v.at(1, 1) = u.y, v.at(1, 2) = u.z, v.at(1, 3) = -dot(u, e);
    v.at(2, 0) = -f.x, v.at(2, 1) = -f.y, v.at(2, 2) = -f.z, v.at(2, 3) = dot(f, e);
    return v;
}

}  // namespace

void compute_camera_view(CameraUniform& uniform, const ViewCamera& camera, const ProjectionParams& projection,
                         DVec3 scene_origin, double vertical_scale) {
    DMat4 scale = DMat4::identity();
    scale.at(2, 2) = vertical_scale;
    const DMat4 m = camera_projection_matrix(projection) * view_matrix(camera, scene_origin) * scale;
    uniform.view_proj = m.to_f32();
    uniform.inv_view_proj = m.inverse().value_or(DMat4::identity()).to_f32();
    const DVec3 f = view_direction(camera.eye, camera.target, camera.yaw, camera.pitch);
    const DVec3 e = camera.eye - scene_origin;
    uniform.cam_forward = {static_cast<float>(f.x), static_cast<float>(f.y), static_cast<float>(f.z), 0.0f};
    uniform.cam_position = {static_cast<float>(e.x), static_cast<float>(e.y), static_cast<float>(e.z), 0.0f};
}

DMat4 camera_view_projection(const ViewCamera& camera) {
    DMat4 scale = DMat4::identity();
    scale.at(2, 2) = camera.vertical_scale;
    return camera_projection_matrix(camera.projection()) * view_matrix(camera, camera.scene_origin) * scale;
}

}  // namespace vantric::rendering::graphics
