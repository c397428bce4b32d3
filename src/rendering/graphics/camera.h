// The view camera's state at start-up and the camera math the renderer needs from the first frame on: the
// projection with reversed depth and the view computation that fills the camera record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "rendering/graphics/gpu_records.h"

namespace vantric::rendering::graphics {

struct DVec3 {
    double x = 0.0, y = 0.0, z = 0.0;
    friend DVec3 operator+(DVec3 a, DVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend DVec3 operator-(DVec3 a, DVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend DVec3 operator*(DVec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    bool operator==(const DVec3&) const = default;
};
double dot(DVec3 a, DVec3 b);
DVec3 cross(DVec3 a, DVec3 b);
DVec3 normalize(DVec3 v);

// A 4 × 4 matrix of 64-bit floats, column-major, acting on column vectors.
struct DMat4 {
    std::array<double, 16> m{};
    static DMat4 identity();
    double& at(int row, int column) { return m[column * 4 + row]; }
    double at(int row, int column) const { return m[column * 4 + row]; }
    friend DMat4 operator*(const DMat4& a, const DMat4& b);
    // (x, y, z, w) = M · (v, w_in)
    std::array<double, 4> apply(DVec3 v, double w = 1.0) const;
    // The inverse, or none when the matrix is singular.
    std::optional<DMat4> inverse() const;
    Mat4 to_f32() const;
};

struct ProjectionParams {
    double aspect = 1.0;
    double clip_near = 0.1;
    double clip_far = 1000.0;
    double ortho_half_height = 1.0;
    double vertical_fov = 0.6981317007977318;
    bool perspective = false;
};

// Perspective or orthographic projection with depth 0..1 reversed (near plane at depth 1).
DMat4 camera_projection_matrix(const ProjectionParams& params);

struct ViewportRect {
    std::uint32_t x = 0, y = 0;
    std::uint32_t width = 1, height = 1;
};

// The one camera of the 3-D view with the values it has from start-up until the view is first fitted.
struct ViewCamera {
    DVec3 eye{0.0, 0.0, 10.0};
    DVec3 target{0.0, 0.0, 0.0};
    DVec3 up{0.0, 1.0, 0.0};
    double yaw = -1.5707963267948966;  // used while eye and target coincide
    double pitch = 0.0;
    double aspect = 1.0;
    double near = -10000.0;
    double far = 10000.0;
    double view_distance = 1.0;  // orthographic half-height
    double field_of_view = 0.6981317007977318;
    double near_clip_limit = 0.25;
    double max_clip_span = 150000.0;
    bool perspective = false;
    double zoom_sensitivity = 0.005;
    double orbit_sensitivity = 0.003;
    bool zoom_towards_cursor = true;
    double fly_speed = 232.0;
    double look_sensitivity = 0.003;
    bool fly = false;
    std::optional<std::uint8_t> drag_button;
    ViewportRect viewport;  // origin and size in window pixels
    DVec3 scene_origin{};
    double vertical_scale = 1.0;

    // The camera of a freshly started renderer for a window of that size (each side at least 1).
    static ViewCamera initial(std::uint32_t width, std::uint32_t height);
    ProjectionParams projection() const;
};

// Unit view direction: towards the target, or from yaw and pitch when eye and target coincide.
DVec3 view_direction(DVec3 eye, DVec3 target, double yaw, double pitch);

// Fills view_proj, inv_view_proj, cam_forward and cam_position (positions relative to the scene origin, Z
// scaled by the vertical factor); the viewport lanes are left as they are.
void compute_camera_view(CameraUniform& uniform, const ViewCamera& camera, const ProjectionParams& projection,
                         DVec3 scene_origin, double vertical_scale);

// The full view-projection of the camera (f64), as overlays use it.
DMat4 camera_view_projection(const ViewCamera& camera);

}  // namespace vantric::rendering::graphics
