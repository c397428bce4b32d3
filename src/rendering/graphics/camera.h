// The view camera's state at start-up and the camera math the renderer needs from the first frame on: the
// projection with reversed depth and the view computation that fills the camera record.
#pragma once

#include <array>
#include <chrono>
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

// The mouse button that drives camera navigation while it is held.
enum class NavigationButtonKind : std::uint8_t { Left, Right, Middle, Back, Forward, Other };
struct NavigationButton {
    NavigationButtonKind kind = NavigationButtonKind::Left;
    std::uint16_t code = 0;  // the native number of an Other button
    friend bool operator==(const NavigationButton&, const NavigationButton&) = default;
};

// The plan camera's response to the pointer, from the viewer settings.
struct PlanCameraControls {
    double orbit_sensitivity = 0.003;
    double zoom_sensitivity = 0.005;
    bool invert_vertical_look = false;
    bool invert_horizontal_look = false;
    bool zoom_towards_cursor = true;
};

// The fly camera's response to the pointer and its clip planes, from the viewer settings.
struct FlyCameraControls {
    double mouse_look_sensitivity = 0.003;
    bool invert_vertical_look = false;
    bool invert_horizontal_look = false;
    double field_of_view_radians = 40.0 * 0.017453292519943295;
    double near_clip_limit = 0.25;    // metres
    double max_clip_span = 150000.0;  // metres
    double near_plane = 0.25;         // current, metres
    double far_plane = 150000.25;     // current, metres
};

// Movement keys held in fly mode and in the slice view.
struct FlyKeys {
    bool forward = false, back = false, left = false, right = false, up = false, down = false, fast = false;
};
struct SliceKeys {
    bool forward = false, back = false, rotate_left = false, rotate_right = false;
};

// The one camera of the 3-D view with the values it has from start-up until the view is first fitted, and the
// navigation input that window events accumulate for the next camera update.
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
    double fly_speed = 232.0;
    bool fly = false;  // fly mode is active
    ViewportRect viewport;  // origin and size in window pixels
    DVec3 scene_origin{};
    double vertical_scale = 1.0;

    // Navigation input, consumed by the camera update of the next frame.
    std::optional<NavigationButton> drag_button;
    std::optional<DVec3> orbit_pivot;
    std::array<double, 2> look_delta{};  // fly mode mouse look
    std::array<double, 2> pan_delta{};   // plan mode pan
    std::array<double, 2> orbit_delta{};
    DVec3 velocity{};
    bool skip_next_step = false;
    double pending_zoom = 0.0;
    FlyKeys fly_keys;
    bool view_animation_running = false;
    std::optional<std::chrono::steady_clock::time_point> last_interaction;
    // The vertical slice view.
    bool slice_view = false;
    std::array<double, 2> slice_pan{};
    double slice_pending_zoom = 0.0;
    SliceKeys slice_keys;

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
