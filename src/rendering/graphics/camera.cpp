/*
 * Turns the camera state into the matrices and uniform values a frame draws with, and answers
 * whether the view is still moving. The matrix functions take their direction from one helper, so
 * yaw and pitch take over everywhere once eye and target coincide. The per-frame step fills the
 * view part of the uniform, then the render scale, and finally uploads the result if a buffer
 * exists. That step also stamps the camera's last interaction, so it changes the camera as well as
 * reading it.
 */
#include "rendering/graphics/camera.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "rendering/graphics/renderer.h"

namespace vantric::rendering::graphics {

ViewCamera ViewCamera::initial(std::uint32_t width, std::uint32_t height) {
    ViewCamera camera;
    set_camera_viewport(camera, {0, 0, width, height});
    return camera;
}

ProjectionParams ViewCamera::projection() const {
    ProjectionParams p;
    p.aspect = aspect;
    p.clip_near = near;
    p.clip_far = far;
    p.ortho_half_height = view_distance;
    p.vertical_fov = field_of_view;
    p.near_limit = near_clip_limit;
    p.max_clip_span = max_clip_span;
    p.perspective = perspective;
    return p;
}

void set_camera_viewport(ViewCamera& camera, ViewportRect viewport) {
    // Clamped before the division, so a viewport collapsed to 0 by 0 gives an aspect of 1 instead
    // of NaN.
    viewport.width = std::max(viewport.width, 1u);
    viewport.height = std::max(viewport.height, 1u);
    camera.viewport = viewport;
    camera.aspect = static_cast<double>(viewport.width) / static_cast<double>(viewport.height);
}

DVec3 camera_direction(const ViewCamera& camera) {
    return view_direction(camera.eye, camera.target, camera.yaw, camera.pitch);
}

void set_yaw_pitch_from_direction(ViewCamera& camera, DVec3 direction) {
    const DVec3 n = normalize(direction);
    const double plan = std::hypot(n.x, n.y);
    // Looking straight up or down leaves no plan heading; atan2(0, 0) would turn the yaw to 0, so
    // the previous heading is kept.
    if (plan > kCoincidentSquaredLength) camera.yaw = std::atan2(n.y, n.x);
    camera.pitch = std::atan2(n.z, plan);
}

DMat4 view_matrix(const ViewCamera& camera, DVec3 scene_origin) {
    const DVec3 f = camera_direction(camera);
    const DVec3 e = camera.eye - scene_origin;
    // The up vector need not be perpendicular to the direction, but it must not be parallel to it,
    // since the cross product then has no direction to normalise.
    const DVec3 s = normalize(cross(f, camera.up));
    const DVec3 u = cross(s, f);
    DMat4 v = DMat4::identity();
    v.at(0, 0) = s.x, v.at(0, 1) = s.y, v.at(0, 2) = s.z, v.at(0, 3) = -dot(s, e);
    v.at(1, 0) = u.x, v.at(1, 1) = u.y, v.at(1, 2) = u.z, v.at(1, 3) = -dot(u, e);
    v.at(2, 0) = -f.x, v.at(2, 1) = -f.y, v.at(2, 2) = -f.z, v.at(2, 3) = dot(f, e);
    return v;
}

void compute_camera_view(CameraUniform& uniform, const ViewCamera& camera, const ProjectionParams& projection,
                         DVec3 scene_origin, double vertical_scale) {
    // The scale acts on scene-relative positions first. The eye already lies in exaggerated space,
    // so it must not be scaled again.
    const DMat4 m = camera_projection_matrix(projection) * view_matrix(camera, scene_origin) *
                    DMat4::scale({1.0, 1.0, vertical_scale});
    uniform.view_proj = m.to_f32();
    // A singular matrix (a zero vertical scale or a degenerate projection) has no inverse; the identity keeps
    // the shaders' reconstructions finite until the camera is usable again.
    uniform.inv_view_proj = m.inverse().value_or(DMat4::identity()).to_f32();
    const DVec3 f = camera_direction(camera);
    const DVec3 e = camera.eye - scene_origin;
    uniform.cam_forward = {static_cast<float>(f.x), static_cast<float>(f.y), static_cast<float>(f.z), 0.0f};
    uniform.cam_position = {static_cast<float>(e.x), static_cast<float>(e.y), static_cast<float>(e.z), 0.0f};
}

DMat4 camera_matrices(const ViewCamera& camera) {
    const DVec3 o = camera.scene_origin;
    // Stretches elevations about the scene origin, not about zero: with o.z = 100 and a scale of
    // 2, elevation 110 becomes 120 while 100 stays put. The view below then takes an origin of
    // zero because its input is in world coordinates.
    const DMat4 scene_transform = DMat4::translation(o) * DMat4::scale({1.0, 1.0, camera.vertical_scale}) *
                                  DMat4::translation(-o);
    return camera_projection_matrix(camera.projection()) * view_matrix(camera, {}) * scene_transform;
}

namespace {

// Exact comparison with zero on purpose: NaN is not zero, so a poisoned input keeps frames coming.
bool non_zero(double value) { return !(value == 0.0); }
bool non_zero(const std::array<double, 2>& values) { return non_zero(values[0]) || non_zero(values[1]); }

}  // namespace

bool camera_motion_active(const ViewCamera& c) {
    // A pending value keeps the view in motion until it is exactly zero, however small it has
    // become.
    if (non_zero(c.pending_pan) || non_zero(c.pending_orbit) || non_zero(c.pending_zoom) || non_zero(c.look_delta))
        return true;
    if (non_zero(c.velocity.x) || non_zero(c.velocity.y) || non_zero(c.velocity.z)) return true;
    if (c.animation) return true;
    const FlyKeys& k = c.fly_keys;
    if (k.forward || k.back || k.left || k.right || k.up || k.down) return true;
    if (!c.slice) return false;
    const SliceKeys& s = c.slice->keys;
    return s.forward || s.back || s.turn_left || s.turn_right || non_zero(c.slice->pending_pan) ||
           non_zero(c.slice->pending_zoom);
}

ViewDepth view_depth(const ViewCamera& camera) {
    return ViewDepth::of(camera.eye, camera.target, camera.yaw, camera.pitch);
}

float interaction_scale(ViewCamera& camera, std::uint32_t divisor, CameraClock::time_point now) {
    // A divisor of 4 gives a scale of 0.25, 0 gives 1, and 100 is capped to give 1/64.
    const std::uint32_t k = divisor == 0 ? 1u : std::min<std::uint32_t>(divisor, 64u);
    bool low = false;
    const bool right_drag = camera.drag_button && camera.drag_button->kind == NavigationButtonKind::Right;
    if (right_drag || camera_motion_active(camera)) {
        camera.last_interaction = now;
        low = true;
    } else if (camera.last_interaction) {
        // At exactly 150 ms after the stamp the full scale returns. This branch does not renew the
        // stamp, so the hold runs out.
        low = now < *camera.last_interaction || now - *camera.last_interaction < kInteractionHold;
    }
    return low ? 1.0f / static_cast<float>(k) : 1.0f;
}

void update_camera_uniform(CameraUniform& uniform, ViewCamera& camera, std::uint32_t divisor,
                           CameraClock::time_point now) {
    compute_camera_view(uniform, camera, camera.projection(), camera.scene_origin, camera.vertical_scale);
    uniform.viewport[2] = 1.0f;
    // Needs the camera itself, not a copy: the stamp written here is what holds the low scale in
    // later frames.
    uniform.viewport[3] = interaction_scale(camera, divisor, now);
}

void update_camera_uniform(SceneRenderer& renderer, std::uint32_t divisor) {
    update_camera_uniform(renderer.camera_uniform, renderer.camera, divisor, CameraClock::now());
    // The CPU uniform is already up to date at this point, with or without a buffer.
    if (!renderer.camera_buffer) return;
    if (auto w = renderer.queue.write_buffer(renderer.camera_buffer, 0, std::as_bytes(std::span(&renderer.camera_uniform, 1)));
        !w)
        on_gpu_error(renderer.log, w.error());
}

void pan_camera_by_pixels(ViewCamera& camera, double dx, double dy) {
    if (camera.perspective) return;
    const DVec3 f = camera_direction(camera);
    const DVec3 s = normalize_or_zero(cross(f, camera.up));
    const DVec3 u = normalize_or_zero(cross(s, f));
    const double h = camera.viewport.height == 0 ? 1.0 : static_cast<double>(camera.viewport.height);
    // The orthographic view is 2 × view_distance high: with a distance of 50 and 1000 pixels, a
    // pixel is 0.1 units.
    const double scale = 2.0 * camera.view_distance / h;
    // The camera moves against the drag: 10 pixels right at 0.1 units shifts it 1 unit left, so
    // the scene appears to move right. Screen y points down, hence the positive sign on the up
    // axis.
    const DVec3 delta = (u * dy - s * dx) * scale;
    // Eye and target take the same offset, which keeps the direction and the distance between
    // them.
    camera.eye = camera.eye + delta;
    camera.target = camera.target + delta;
}

DepthView depth_view(const ViewCamera& camera) {
    return {camera.eye, camera.target, camera.yaw, camera.pitch, camera.scene_origin, camera.vertical_scale};
}

}  // namespace vantric::rendering::graphics
