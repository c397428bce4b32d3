// The one camera of the 3-D view and what the frame takes from it: its state with the values a freshly
// started renderer gives it, the view and projection matrices, the per-frame camera uniform with the
// interaction render scale, the motion test, the plan-view pan and the depth view used for clip ranges.
//
// Coordinates are world metres, X east, Y north, Z up. The pose (eye, target, orbit pivot) lives in the
// exaggerated scene space: z' = (z − o.z) × vertical_scale + o.z about the scene origin o. Everything the GPU
// gets is relative to `scene_origin`, subtracted in f64 before the conversion to f32; the vertical scale is
// applied only inside the view-projection, never to vertex data.
//
// What a frame gets (see `update_camera_uniform`): `CameraUniform::view_proj` = P · V · S mapping
// scene-relative positions (p − scene_origin, true elevations) to clip space with reversed depth (near plane
// 1, far plane 0); `inv_view_proj` its f64 inverse; `cam_forward` the unit view direction; `cam_position`
// the eye minus the scene origin (exaggerated space, not rescaled); `viewport.z` 1 and `viewport.w` the
// interaction render scale. `viewport.xy` and `viewport_origin` are the frame's to write when the viewport
// rectangle changes (`set_camera_viewport` keeps the camera's copy and aspect in step).
//
// Interface thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "rendering/draw_order.h"
#include "rendering/gpu_records.h"
#include "rendering/projections.h"

namespace vantric::rendering::graphics {

using CameraClock = std::chrono::steady_clock;

// The 3-D viewport inside the window, physical pixels.
struct ViewportRect {
    std::uint32_t x = 0, y = 0;
    std::uint32_t width = 1, height = 1;
    bool operator==(const ViewportRect&) const = default;
};

// The mouse button that drives camera navigation while it is held.
enum class NavigationButtonKind : std::uint8_t { Left, Right, Middle, Back, Forward, Other };
struct NavigationButton {
    NavigationButtonKind kind = NavigationButtonKind::Left;
    std::uint16_t code = 0;  // the native number of an Other button
    friend bool operator==(const NavigationButton&, const NavigationButton&) = default;
};

// Movement keys held in fly mode (W S A D E Q, either Shift) and in the slice view (W S Q E).
struct FlyKeys {
    bool forward = false, back = false, left = false, right = false, up = false, down = false, fast = false;
    bool operator==(const FlyKeys&) const = default;
};
struct SliceKeys {
    bool forward = false, back = false, turn_left = false, turn_right = false;
    bool operator==(const SliceKeys&) const = default;
};

// A timed, eased turn of the plan camera about a pivot towards a new direction (the standard views).
struct ViewAnimation {
    DVec3 start_direction;  // unit
    DVec3 end_direction;    // unit
    DVec3 end_up;           // unit, perpendicular to end_direction
    DVec3 pivot;
    double distance = 1.0;
    std::chrono::nanoseconds elapsed{0};
    std::chrono::nanoseconds duration{0};
};

// What the slice view puts back when it ends.
struct SavedCameraPose {
    DVec3 eye, target, up;
    double yaw = 0.0, pitch = 0.0;
    double view_distance = 1.0;
    double near = -10000.0, far = 10000.0;
    bool perspective = false;
};

// The vertical slice view's controller: present only while the slice view is on.
struct SliceController {
    DVec3 centre;
    std::array<double, 2> direction{1.0, 0.0};  // unit plan vector along the section line
    double half_length = 1.0;                   // half the picked line's plan length
    double move_speed = 0.0;                    // metres per second
    double turn_rate = 0.0;                     // radians per second
    SliceKeys keys;
    std::array<double, 2> pending_pan{};  // pixels
    double pending_zoom = 0.0;            // wheel units
    SavedCameraPose saved;
};

struct ViewCamera {
    // Pose. yaw = atan2(dir.y, dir.x), pitch in [−π/2, π/2]; both give the direction while eye and target
    // coincide.
    DVec3 eye{0.0, 0.0, 10.0};
    DVec3 target{0.0, 0.0, 0.0};
    DVec3 up{0.0, 1.0, 0.0};
    double yaw = -1.5707963267948966;
    double pitch = 0.0;

    // Projection settings. `view_distance` is the orbit radius and the orthographic half-height (never below
    // 1e-4); `near` and `far` are rewritten every frame by the view clip range.
    double aspect = 1.0;
    double near = -10000.0;
    double far = 10000.0;
    double view_distance = 1.0;
    double field_of_view = 0.6981317007977318;  // radians (40°)
    double near_clip_limit = 0.25;
    double max_clip_span = 150000.0;
    bool perspective = false;  // exactly while fly mode is on

    // Plan-mode controller.
    std::optional<DVec3> orbit_pivot;  // exaggerated space; none: orbit about the target
    std::array<double, 2> pending_pan{};    // pixels
    std::array<double, 2> pending_orbit{};  // pixels
    double pending_zoom = 0.0;              // wheel units: 100 a line, 1 a pixel
    double zoom_sensitivity = 0.005;
    double orbit_sensitivity = 0.003;
    std::array<float, 2> cursor{};  // pointer relative to the viewport's top-left corner, pixels
    bool invert_vertical = false;
    bool invert_horizontal = false;
    bool zoom_towards_cursor = true;
    std::optional<DVec3> pivot_marker;  // world, true elevation; the frame draws a marker there while set

    std::optional<ViewAnimation> animation;

    // Fly controller.
    std::array<double, 2> look_delta{};  // raw pointer motion since the last frame
    double fly_speed = 232.0;            // metres per second, within [0.01, 1e9]
    double look_sensitivity = 0.003;
    DVec3 velocity{};  // metres per second
    FlyKeys fly_keys;
    bool fly_invert_vertical = false;
    bool fly_invert_horizontal = false;
    bool skip_next_step = false;  // the next fly step uses a time step of zero
    bool fly = false;

    std::optional<SliceController> slice;

    // Viewport and scene.
    ViewportRect viewport;
    DVec3 scene_origin{};
    double vertical_scale = 1.0;
    std::optional<WorldBox> scene_bounds;  // kept by the view clip range
    std::optional<NavigationButton> drag_button;
    std::optional<CameraClock::time_point> last_interaction;

    // The camera of a freshly started renderer for a window of that size (each side at least 1).
    static ViewCamera initial(std::uint32_t width, std::uint32_t height);
    // Perspective from `field_of_view`, or orthographic with half-height `view_distance`; the clip range
    // and its bounds from the fields above.
    ProjectionParams projection() const;
};

// Keeps the viewport rectangle (each side at least 1) and sets `aspect` = width / height.
void set_camera_viewport(ViewCamera& camera, ViewportRect viewport);

// The camera's unit view direction (yaw and pitch while eye and target coincide).
DVec3 camera_direction(const ViewCamera& camera);
// yaw and pitch of a direction: yaw only when its plan length exceeds 2^-52, pitch always.
void set_yaw_pitch_from_direction(ViewCamera& camera, DVec3 direction);

// The right-handed look-to view of the eye relative to `scene_origin`: rows s, u′, −f with s = normalise(f × up),
// u′ = s × f, translation (−s·e, −u′·e, f·e).
DMat4 view_matrix(const ViewCamera& camera, DVec3 scene_origin);

// Fills `view_proj` (P · V · S as f32), `inv_view_proj` ((P · V · S)⁻¹ in f64, then f32), `cam_forward` and
// `cam_position` of the uniform; S = diag(1, 1, vertical scale, 1). The viewport lanes are left as they are.
void compute_camera_view(CameraUniform& uniform, const ViewCamera& camera, const ProjectionParams& projection,
                         DVec3 scene_origin, double vertical_scale);

// World coordinates to clip space (f64): P · V · E with E = translate(o) · scale(1, 1, vertical scale) ·
// translate(−o). Picking, snapping and overlays project with it.
DMat4 camera_matrices(const ViewCamera& camera);

// True while the camera still has input or motion to work off: any pending pan, orbit, zoom, look or slice
// value that is not exactly 0 (NaN counts as motion), a velocity, a view animation, a held fly key, and in
// the slice view a held slice key.
bool camera_motion_active(const ViewCamera& camera);

// Depth along the camera's view direction, for ordering what the passes draw.
ViewDepth view_depth(const ViewCamera& camera);

// Low-resolution rendering lasts this long after the last camera interaction.
inline constexpr std::chrono::milliseconds kInteractionHold{150};

// The block-model volume passes' render scale: 1 / min(divisor, 64) (divisor 0 taken as 1) while the right
// button drags the view or the camera moves (both stamp `last_interaction` with `now`) and until 150 ms
// after the last stamp (also when the clock reads earlier than the stamp); 1 otherwise.
float interaction_scale(ViewCamera& camera, std::uint32_t divisor, CameraClock::time_point now);

// The frame's camera step on the CPU copy: `compute_camera_view` with the camera's own projection, origin and
// scale, `viewport.z` = 1 and `viewport.w` = `interaction_scale`.
void update_camera_uniform(CameraUniform& uniform, ViewCamera& camera, std::uint32_t divisor,
                           CameraClock::time_point now);

struct SceneRenderer;
// The same on the renderer's camera and uniform, then the 192 bytes written to "Camera Buffer" (skipped while
// the renderer has no camera buffer, as in tests without a GPU).
void update_camera_uniform(SceneRenderer& renderer, std::uint32_t divisor);

// Plan view only: moves eye and target sideways so that the scene moves by that screen delta (pixels, x right,
// y down), 2 × view_distance / viewport height world units a pixel. Nothing in fly mode; a degenerate right or
// up axis gives no movement along it.
void pan_camera_by_pixels(ViewCamera& camera, double dx, double dy);

// The pose, origin and vertical scale a depth range along the view needs.
DepthView depth_view(const ViewCamera& camera);

}  // namespace vantric::rendering::graphics
