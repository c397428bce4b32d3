/*
 * Turns window input into camera movement in two stages. The feed, press, release and record
 * functions only store state in the ViewCamera: pending pan, zoom and orbit, look motion, held
 * keys and the drag button. Once a frame, advance_camera picks one step function, which consumes
 * its share of that state and rewrites eye, target, up, yaw, pitch and view distance together. A
 * running view animation rebuilds the pose from its own data, so plan input, fits and mode entries
 * that must win over it end it first. In plan and slice view the view distance doubles as half the
 * visible height, which is why pan and zoom scale with it.
 */
#include "rendering/graphics/camera_navigation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantric::rendering::graphics {
namespace {

constexpr double kHalfPi = std::numbers::pi / 2.0;
// Floor for eye–target and view distances: the two points stay apart, so a view direction can
// still be derived from them.
constexpr double kMinimumDistance = 1e-4;
constexpr double kLongestStep = 0.1;  // seconds: a stalled frame never throws the camera far
constexpr DVec3 kWorldUp{0.0, 0.0, 1.0};
constexpr std::chrono::nanoseconds kStandardViewDuration{280'000'000};

bool is_right(const std::optional<NavigationButton>& button) {
    return button && button->kind == NavigationButtonKind::Right;
}
bool is_middle(const std::optional<NavigationButton>& button) {
    return button && button->kind == NavigationButtonKind::Middle;
}

double seconds(std::chrono::nanoseconds duration) { return std::chrono::duration<double>(duration).count(); }

// Rodrigues' rotation of v about the unit axis a by angle θ, right-handed.
DVec3 rotate_about(DVec3 v, DVec3 a, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + cross(a, v) * s + a * (dot(a, v) * (1.0 - c));
}

DVec3 rotate_about_point(DVec3 p, DVec3 pivot, DVec3 axis, double angle) {
    return pivot + rotate_about(p - pivot, axis, angle);
}

// The cursor in normalised device coordinates of the viewport and the viewport's aspect.
struct CursorNdc {
    double x = 0.0, y = 0.0, aspect = 1.0;
};
CursorNdc cursor_ndc(const ViewCamera& camera) {
    const double width = static_cast<double>(camera.viewport.width);
    const double height = static_cast<double>(camera.viewport.height);
    // Window y grows downwards and NDC y upwards, hence the flipped sign. In an 800 × 600 viewport
    // the cursor (400, 150) gives x = 0, y = 1 − 300 / 600 = 0.5 and an aspect of 1.33.
    return {2.0 * camera.cursor[0] / width - 1.0, 1.0 - 2.0 * camera.cursor[1] / height,
            width / std::max(height, 1.0)};
}

// The zoom step of one wheel amount z at sensitivity a: the fraction of the distance travelled.
double zoom_fraction(double z, double sensitivity) {
    // The two branches undo each other. At sensitivity 0.005, z = 100 gives 1 − 1 / 1.5 = 1/3,
    // leaving 2/3 of the distance, and z = −100 gives −0.5, making it 1.5 times as long. The
    // positive branch stays below 1, so zooming in cannot pass the target however large z is.
    return z > 0.0 ? 1.0 - 1.0 / (1.0 + sensitivity * z) : sensitivity * z;
}

// Zeroing the velocity along with the keys stops the camera at once; with the keys alone cleared
// it would coast to a halt through the smoothing in fly_step.
void clear_fly_input(ViewCamera& camera) {
    camera.look_delta = {0.0, 0.0};
    camera.velocity = {};
    camera.fly_keys = {};
    camera.skip_next_step = false;
}

// ---- the four steps ------------------------------------------------------------------------------------------

void slice_step(ViewCamera& c, double dt) {
    SliceController& slice = *c.slice;
    auto& dir = slice.direction;
    const SliceKeys& keys = slice.keys;
    // Opposite keys held together cancel out, so the step is skipped. A positive angle turns
    // counter-clockwise seen from above.
    if (keys.turn_left != keys.turn_right) {
        const double angle = ((keys.turn_left ? 1.0 : 0.0) - (keys.turn_right ? 1.0 : 0.0)) * slice.turn_rate * dt;
        const double cs = std::cos(angle), sn = std::sin(angle);
        const double x = dir[0] * cs - dir[1] * sn, y = dir[0] * sn + dir[1] * cs;
        // Renormalising each time keeps rounding from slowly changing the length of the direction.
        // A zero or NaN length fails the test below and leaves the previous direction in place.
        const double inverse = 1.0 / std::hypot(x, y);
        if (std::isfinite(inverse) && inverse > 0.0) dir = {x * inverse, y * inverse};
    }
    if (keys.forward != keys.back) {
        const double step = ((keys.forward ? 1.0 : 0.0) - (keys.back ? 1.0 : 0.0)) * slice.move_speed * dt;
        // The direction points to the right of the screen; turned a quarter to the left it becomes
        // the view normal. Direction (1, 0) therefore looks, and moves forward, along +Y.
        slice.centre = slice.centre + DVec3{-dir[1], dir[0], 0.0} * step;
    }
    if (slice.pending_pan[0] != 0.0 || slice.pending_pan[1] != 0.0) {
        const double height = std::max(static_cast<double>(c.viewport.height), 1.0);
        // World units per pixel: the viewport height spans twice the view distance. A distance of
        // 50 over 1000 pixels gives 0.1. The fmax also turns a NaN into 0, so such a pan moves
        // nothing.
        const double k = std::fmax(2.0 * c.view_distance / height, 0.0);
        const auto& pan = slice.pending_pan;
        slice.centre = slice.centre + DVec3{dir[0] * pan[0] * k, dir[1] * pan[0] * k, pan[1] * k};
        slice.pending_pan = {0.0, 0.0};
    }
    if (slice.pending_zoom != 0.0) {
        const double amount = zoom_fraction(slice.pending_zoom, 0.005) * c.view_distance;
        if (std::isfinite(amount)) {
            const CursorNdc ndc = cursor_ndc(c);
            // Shifting the centre by the cursor offset times the amount holds the world point
            // under the cursor still. With distance 30, one wheel line, aspect 2 and the cursor at
            // the right edge, the amount is 10: the centre moves 20 and the edge, now 40 away
            // instead of 60, shows the same point.
            slice.centre = slice.centre + DVec3{ndc.x * ndc.aspect * dir[0], ndc.x * ndc.aspect * dir[1], ndc.y} * amount;
            c.view_distance = std::fmax(c.view_distance - amount, kMinimumDistance);
        }
        // Cleared even when the amount was not finite, so a bad value cannot block later zooming.
        slice.pending_zoom = 0.0;
    }
    const DVec3 normal{-dir[1], dir[0], 0.0};
    c.eye = slice.centre;
    // The target is kept at least one unit ahead, so the direction between eye and target stays
    // well defined at deep zoom. The view distance itself is not raised.
    c.target = slice.centre + normal * std::fmax(c.view_distance, 1.0);
    c.up = kWorldUp;
    set_yaw_pitch_from_direction(c, normal);
}

// The direction of an eased turn from s to g at eased parameter e.
DVec3 turn_direction(const ViewAnimation& a, double e) {
    const DVec3 s = a.start_direction, g = a.end_direction;
    const double q = std::clamp(dot(s, g), -1.0, 1.0);
    if (q < -0.9995) {
        // Nearly opposite: turn half way round about the end's up (made perpendicular to s), or some axis
        // perpendicular to s when that fails.
        std::optional<DVec3> axis = try_normalize(a.end_up - s * (dot(a.end_up, s) / dot(s, s)));
        if (!axis) {
            const DVec3 reference = std::fabs(s.z) >= 0.9 ? DVec3{0.0, 1.0, 0.0} : kWorldUp;
            axis = try_normalize(cross(s, reference));
        }
        return normalize(rotate_about(s, axis.value_or(DVec3{1.0, 0.0, 0.0}), e * std::numbers::pi));
    }
    // Over so small an angle a normalised straight blend is practically the same as the arc.
    if (q > 0.9995) return normalize(s * (1.0 - e) + g * e);
    const double theta = std::acos(q);
    return normalize((s * std::sin((1.0 - e) * theta) + g * std::sin(e * theta)) * (1.0 / std::sin(theta)));
}

// Requires an engaged c.animation. The whole pose is recomputed from the animation's pivot,
// distance and directions, so changes made to eye or target during a turn are overwritten.
void animation_step(ViewCamera& c, std::chrono::nanoseconds elapsed) {
    ViewAnimation& a = *c.animation;
    a.elapsed += elapsed;
    // The floor on the duration avoids a division by zero; the cap at 1 makes a late frame land on
    // the goal instead of overshooting.
    const double t = std::min(seconds(a.elapsed) / std::max(seconds(a.duration), kCoincidentSquaredLength), 1.0);
    // Cubic ease-out, fast at first and slowing towards the goal: half the time (t = 0.5) already
    // covers e = 1 − 0.125 = 0.875 of the turn.
    const double e = 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t);
    const DVec3 d = turn_direction(a, e);
    c.up = perpendicular_up_vector(d, a.end_up);
    c.target = a.pivot;
    c.eye = a.pivot - d * a.distance;
    c.view_distance = a.distance;
    set_yaw_pitch_from_direction(c, d);
    // Has to come last: a refers into c.animation and dangles after the reset.
    if (t >= 1.0) c.animation.reset();
}

// Yaw runs counter-clockwise from +X in the horizontal plane and pitch rises from it: yaw 0 and
// pitch 0 look along +X.
DVec3 fly_forward(double yaw, double pitch) {
    return normalize({std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)});
}
// Depends on yaw alone, so it stays a horizontal unit vector even when looking straight up or
// down, and the up vector crossed from it in fly_step stays defined there.
DVec3 fly_left(double yaw) { return {-std::sin(yaw), std::cos(yaw), 0.0}; }

// Applies the look first, so movement follows the new direction, then eases the velocity and
// carries eye and target along together.
void fly_step(ViewCamera& c, double dt) {
    const double s = c.look_sensitivity;
    // Yaw grows to the left, so without inversion rightward motion lowers it. The look is not
    // scaled by dt because the delta is already the total motion since the last step: 100 units at
    // 0.003 turn 0.3 rad at any frame rate.
    c.yaw += (c.fly_invert_horizontal ? 1.0 : -1.0) * s * c.look_delta[0];
    c.pitch = std::clamp(c.pitch + (c.fly_invert_vertical ? 1.0 : -1.0) * s * c.look_delta[1], -kHalfPi, kHalfPi);
    c.look_delta = {0.0, 0.0};

    const DVec3 f = fly_forward(c.yaw, c.pitch);
    const DVec3 l = fly_left(c.yaw);
    c.up = normalize(cross(f, l));

    const FlyKeys& k = c.fly_keys;
    const auto axis = [](bool plus, bool minus) { return (plus ? 1.0 : 0.0) - (minus ? 1.0 : 0.0); };
    DVec3 m = f * axis(k.forward, k.back) + l * axis(k.left, k.right) + kWorldUp * axis(k.up, k.down);
    const bool moving = !(m == DVec3{});
    // Normalising keeps diagonal flight from being faster than straight flight. Opposite keys sum
    // to zero and count as not moving, which also avoids normalising a zero vector.
    if (moving) m = normalize(m);
    const DVec3 wanted = m * (c.fly_speed * (k.fast ? 3.0 : 1.0));

    // With h = 0 the smoothing factor is exp(0) = 1, so velocity and position both stay as they
    // are for this one step while the look still turns.
    const double h = c.skip_next_step ? 0.0 : dt;
    c.skip_next_step = false;
    // Exponential smoothing towards the wanted velocity: quicker to stop than to start.
    const double a = std::exp(-(moving ? 8.0 : 12.0) * h);
    c.velocity = wanted * (1.0 - a) + c.velocity * a;
    // Exponential decay never quite reaches zero; below a speed of 1e-4 the remainder is dropped
    // so the camera comes to rest.
    if (!moving && dot(c.velocity, c.velocity) < 1e-8) c.velocity = {};

    // Measured before the eye moves, so the target keeps its distance ahead of the eye.
    const double r = std::fmax(length(c.target - c.eye), kMinimumDistance);
    c.eye = c.eye + c.velocity * h;
    c.target = c.eye + f * r;
}

// Applies zoom, pan and orbit in that order. The right and up axes are computed once at the top:
// zoom and pan only translate the camera, so the axes still hold when the orbit begins.
void plan_step(ViewCamera& c) {
    const DVec3 d = camera_direction(c);
    const DVec3 right = normalize_or_zero(cross(d, c.up));
    const DVec3 up = cross(right, d);
    const double height = std::max(static_cast<double>(c.viewport.height), 1.0);

    if (c.pending_zoom != 0.0 && std::isfinite(c.pending_zoom)) {
        const double distance = length(c.target - c.eye);
        const double amount = zoom_fraction(c.pending_zoom, c.zoom_sensitivity) * distance;
        if (std::isfinite(amount)) {
            const double kept = std::fmax(distance - amount, kMinimumDistance);
            // Only the eye moves, along the view direction. From distance 30, one wheel line in
            // gives amount 10 and kept 20, so the eye advances 10; one line out gives −15 and 45,
            // so it backs off 15.
            c.eye = c.eye + d * (distance - kept);
            if (c.zoom_towards_cursor) {
                const CursorNdc ndc = cursor_ndc(c);
                // Eye and target shift together, so the direction is unchanged while the point
                // under the cursor stays put, as in the slice zoom.
                const DVec3 shift = (right * (ndc.x * ndc.aspect) + up * ndc.y) * amount;
                c.eye = c.eye + shift;
                c.target = c.target + shift;
            }
        }
    }
    if (c.pending_pan[0] != 0.0 || c.pending_pan[1] != 0.0) {
        const DVec3 shift = (right * c.pending_pan[0] + up * c.pending_pan[1]) * (2.0 * c.view_distance / height);
        if (std::isfinite(shift.x) && std::isfinite(shift.y) && std::isfinite(shift.z)) {
            c.eye = c.eye + shift;
            c.target = c.target + shift;
        }
    }
    // Zoom and pan are dropped whether or not they were applied, so a non-finite input is gone
    // after one frame.
    c.pending_zoom = 0.0;
    c.pending_pan = {0.0, 0.0};

    const auto [dx, dy] = c.pending_orbit;
    if ((dx != 0.0 || dy != 0.0) && std::isfinite(dx) && std::isfinite(dy)) {
        const double da = (c.invert_horizontal ? 1.0 : -1.0) * dx * c.orbit_sensitivity;
        const double pitch = std::clamp(c.pitch + (c.invert_vertical ? 1.0 : -1.0) * dy * c.orbit_sensitivity,
                                        -kHalfPi, kHalfPi);
        // Turning by the clamped difference stops the orbit at the pole instead of tipping over.
        // From pitch −1.5 a change of −0.3 is cut at −1.5708, so dp is only −0.0708.
        const double dp = pitch - c.pitch;
        // Without a picked pivot the orbit is about the target. Eye, target and up all take the
        // same two rotations, so the pivot keeps its place on screen and the eye–target distance
        // is preserved.
        const DVec3 pivot = c.orbit_pivot.value_or(c.target);

        // Azimuth first, about the world's vertical through the pivot.
        c.eye = rotate_about_point(c.eye, pivot, kWorldUp, da);
        c.target = rotate_about_point(c.target, pivot, kWorldUp, da);
        c.up = rotate_about(c.up, kWorldUp, da);
        // Then elevation, about the horizontal right axis of the turned view: the camera's right vector laid
        // flat, which stays well defined at the poles where the direction has no azimuth; from yaw when the
        // right vector itself is degenerate.
        const DVec3 turned_right = rotate_about(right, kWorldUp, da);
        const DVec3 axis = try_normalize({turned_right.x, turned_right.y, 0.0})
                               .value_or(DVec3{std::sin(c.yaw + da), -std::cos(c.yaw + da), 0.0});
        c.eye = rotate_about_point(c.eye, pivot, axis, dp);
        c.target = rotate_about_point(c.target, pivot, axis, dp);
        c.up = rotate_about(c.up, axis, dp);
        // Yaw and pitch advance by the same angles as the pose instead of being derived from the
        // direction, which has no azimuth when looking straight up or down.
        c.yaw += da;
        c.pitch = pitch;
    }
    c.pending_orbit = {0.0, 0.0};

    // Brings the view distance back in line with the moved eye and target, since the next pan and
    // both fitting and standard views rely on it.
    c.view_distance = std::fmax(std::fabs(dot(c.target - c.eye, camera_direction(c))), kMinimumDistance);
}

}  // namespace

// ---- input ---------------------------------------------------------------------------------------------------

void feed_wheel(ViewCamera& camera, WheelDelta wheel, CameraClock::time_point now) {
    camera.last_interaction = now;
    const double units = wheel.in_lines ? wheel.y * 100.0 : wheel.y;
    if (camera.slice) {
        camera.slice->pending_zoom += units;
    } else if (camera.fly) {
        const double exponent = wheel.in_lines ? wheel.y : wheel.y / 100.0;
        const double speed = camera.fly_speed * std::pow(1.25, exponent);
        // A NaN would pass straight through std::clamp and stick, so the old speed is kept
        // instead; an infinite speed is clamped to 1e9. Two lines up multiply the speed by 1.5625.
        if (!std::isnan(speed)) camera.fly_speed = std::clamp(speed, 0.01, 1e9);
    } else {
        camera.animation.reset();
        camera.pending_zoom += units;
    }
}

bool feed_cursor_moved(ViewCamera& camera, std::array<float, 2> position) {
    const std::array<float, 2> before = camera.cursor;
    // Stored whether or not an orbit is running: zooming towards the cursor reads it, and the next
    // drag needs it as the start of its first difference.
    camera.cursor = position;
    if (!is_right(camera.drag_button) || camera.fly || camera.slice) return false;
    camera.animation.reset();
    camera.pending_orbit[0] += static_cast<double>(position[0]) - static_cast<double>(before[0]);
    camera.pending_orbit[1] += static_cast<double>(position[1]) - static_cast<double>(before[1]);
    return true;
}

bool feed_raw_motion(ViewCamera& camera, double dx, double dy) {
    if (camera.fly && is_right(camera.drag_button)) {
        camera.look_delta[0] += dx;
        camera.look_delta[1] += dy;
        return true;
    }
    if (!is_middle(camera.drag_button)) return false;
    if (camera.slice) {
        // Dragging right moves the view centre left and dragging down moves it up, so the scene
        // follows the pointer.
        camera.slice->pending_pan[0] -= dx;
        camera.slice->pending_pan[1] += dy;
        return true;
    }
    if (camera.fly) return false;
    camera.animation.reset();
    camera.pending_pan[0] -= dx;
    camera.pending_pan[1] += dy;
    return true;
}

void press_navigation_button(ViewCamera& camera, NavigationButton button) {
    const bool right = button.kind == NavigationButtonKind::Right;
    if (right && camera.fly) {
        // Replaces whatever button was held. Motion and keys gathered before the press are
        // discarded, so they cannot jerk the view when the look begins.
        camera.drag_button = button;
        camera.look_delta = {0.0, 0.0};
        camera.fly_keys = {};
        camera.velocity = {};
        camera.skip_next_step = true;
        return;
    }
    const bool trackable = button.kind == NavigationButtonKind::Left || button.kind == NavigationButtonKind::Middle;
    // The first button held wins. A Left drag moves nothing in these functions, but while it is
    // held a Middle press cannot start a pan.
    if (trackable && !camera.drag_button) camera.drag_button = button;
}

void release_navigation_button(ViewCamera& camera, NavigationButton button) {
    if (camera.drag_button && *camera.drag_button == button) camera.drag_button.reset();
    // The cleanup below runs on a Right release even if another button is the recorded drag.
    if (button.kind != NavigationButtonKind::Right) return;
    camera.orbit_pivot.reset();
    camera.pivot_marker.reset();
    camera.pending_orbit = {0.0, 0.0};
    camera.pending_pan = {0.0, 0.0};
    clear_fly_input(camera);
}

// Releases may never arrive once focus is gone, so all held state is dropped here. Pending zoom is
// kept, as a wheel turn has no release to miss.
void release_navigation_input(ViewCamera& camera) {
    camera.drag_button.reset();
    camera.orbit_pivot.reset();
    camera.pivot_marker.reset();
    camera.pending_orbit = {0.0, 0.0};
    camera.pending_pan = {0.0, 0.0};
    clear_fly_input(camera);
    if (camera.slice) camera.slice->keys = {};
}

// Records keys in any mode; set_fly_mode clears them on entry, so a key noted in plan mode does
// not start a flight.
void record_fly_key(ViewCamera& camera, FlyKey key, bool pressed) {
    FlyKeys& k = camera.fly_keys;
    switch (key) {
        case FlyKey::Forward: k.forward = pressed; break;
        case FlyKey::Back: k.back = pressed; break;
        case FlyKey::Left: k.left = pressed; break;
        case FlyKey::Right: k.right = pressed; break;
        case FlyKey::Up: k.up = pressed; break;
        case FlyKey::Down: k.down = pressed; break;
        case FlyKey::Fast: k.fast = pressed; break;
    }
}

void record_slice_key(ViewCamera& camera, SliceKey key, bool pressed) {
    if (!camera.slice) return;
    SliceKeys& k = camera.slice->keys;
    switch (key) {
        case SliceKey::Forward: k.forward = pressed; break;
        case SliceKey::Back: k.back = pressed; break;
        case SliceKey::TurnLeft: k.turn_left = pressed; break;
        case SliceKey::TurnRight: k.turn_right = pressed; break;
    }
}

bool wants_pointer_lock(const ViewCamera& camera) { return camera.fly && is_right(camera.drag_button); }

// ---- the frame step ------------------------------------------------------------------------------------------

void advance_camera(ViewCamera& camera, std::chrono::nanoseconds elapsed) {
    if (elapsed.count() < 0) elapsed = std::chrono::nanoseconds{0};
    // A two-second stall moves the fly and slice views by only 0.1 s worth. The plan step needs no
    // time at all.
    const double dt = std::min(seconds(elapsed), kLongestStep);
    if (camera.slice) {
        slice_step(camera, dt);
    } else if (camera.animation) {
        animation_step(camera, elapsed);
    } else if (camera.fly) {
        fly_step(camera, dt);
    } else {
        plan_step(camera);
    }
}

// ---- modes, views and the pivot ------------------------------------------------------------------------------

void set_fly_mode(ViewCamera& c, bool on) {
    if (c.fly == on) return;
    if (on) {
        // fly_step builds its forward vector from yaw and pitch, so they must match the current
        // direction first or the view would jump on the first step.
        set_yaw_pitch_from_direction(c, camera_direction(c));
        const DVec3 f = fly_forward(c.yaw, c.pitch);
        c.up = normalize(cross(f, fly_left(c.yaw)));
        c.target = c.eye + f * std::fmax(length(c.target - c.eye), kMinimumDistance);
        clear_fly_input(c);
        if (!c.perspective) {
            // An orthographic near can be negative, so the larger magnitude of the two planes sets
            // the depth. Near −1000 and far 1000 with limit 0.25 give span 1000, near max(0.1,
            // 0.25) = 0.25 and far 1000. The factor just below 1 holds near under the span.
            const double span = std::fmax(std::fmax(std::fabs(c.near), std::fabs(c.far)), 2.0 * c.near_clip_limit);
            c.near = std::fmin(std::fmax(1e-4 * span, c.near_clip_limit), span * (1.0 - 0x1p-53));
            c.far = std::fmin(span, c.near + c.max_clip_span);
        }
    } else {
        // Taken before the target is replaced, since the direction is derived from the pose.
        const DVec3 d = camera_direction(c);
        if (c.scene_bounds) {
            const DVec3 centre = c.scene_bounds->centre();
            const double oz = c.scene_origin.z;
            // Elevations are exaggerated about the scene origin: centre z 120, origin 100 and
            // scale 2 give 140.
            c.target = {centre.x, centre.y, (centre.z - oz) * c.vertical_scale + oz};
            c.eye = c.target - d * std::fmax(c.view_distance, kMinimumDistance);
        }
        clear_fly_input(c);
        if (c.perspective) {
            c.far = std::fmax(c.far, 1.0);
            c.near = -c.far;
        }
    }
    // Set after both branches, which read the old value to decide whether the clip range needs
    // converting.
    c.perspective = on;
    c.fly = on;
}

StandardView standard_view_from_byte(std::uint8_t value) {
    return value <= 5 ? static_cast<StandardView>(value) : StandardView::Up;
}

void set_standard_view(ViewCamera& camera, StandardView view) {
    // The goal is the looking direction, opposite to the side the camera stands on: North looks
    // along −Y. The default hint Z serves the four side views; Up and Down look along Z and need Y
    // instead.
    DVec3 goal{0.0, 0.0, -1.0};
    DVec3 hint{0.0, 0.0, 1.0};
    switch (view) {
        case StandardView::Up: goal = {0.0, 0.0, -1.0}, hint = {0.0, 1.0, 0.0}; break;
        case StandardView::Down: goal = {0.0, 0.0, 1.0}, hint = {0.0, 1.0, 0.0}; break;
        case StandardView::North: goal = {0.0, -1.0, 0.0}; break;
        case StandardView::South: goal = {0.0, 1.0, 0.0}; break;
        case StandardView::West: goal = {1.0, 0.0, 0.0}; break;
        case StandardView::East: goal = {-1.0, 0.0, 0.0}; break;
    }
    ViewAnimation a;
    // Starting from the current direction lets a new view interrupt a running turn without a jump.
    a.start_direction = camera_direction(camera);
    a.end_direction = goal;
    a.end_up = perpendicular_up_vector(goal, hint);
    a.pivot = camera.target;
    a.distance = std::fmax(camera.view_distance, kMinimumDistance);
    a.duration = kStandardViewDuration;
    camera.animation = a;
    camera.orbit_pivot.reset();
    camera.pivot_marker.reset();
}

// The first cross product gives the view's right, the second its up. Looking along +X with u = Z
// gives right (0, −1, 0) and up Z. Looking straight down with u = Z, the fallback axis Y gives
// right +X and up +Y.
DVec3 perpendicular_up_vector(DVec3 v, DVec3 u) {
    DVec3 s = cross(v, u);
    if (dot(s, s) > kCoincidentSquaredLength) {
        s = normalize(s);
    } else {
        const DVec3 axis = std::fabs(v.z) > 0.9 ? DVec3{0.0, 1.0, 0.0} : kWorldUp;
        s = try_normalize(cross(v, axis)).value_or(DVec3{1.0, 0.0, 0.0});
    }
    return try_normalize(cross(s, v)).value_or(u);
}

void begin_orbit_about(ViewCamera& camera, DVec3 pivot) {
    set_yaw_pitch_from_direction(camera, camera_direction(camera));
    camera.animation.reset();
    const double oz = camera.scene_origin.z;
    // The orbit turns about the point as displayed, with exaggerated elevation, while the marker
    // keeps the true one.
    camera.orbit_pivot = DVec3{pivot.x, pivot.y, (pivot.z - oz) * camera.vertical_scale + oz};
    camera.pivot_marker = pivot;
    // Must compare equal to the button later passed to release_navigation_button, or that release
    // will not end the drag.
    camera.drag_button = NavigationButton{NavigationButtonKind::Right, 0};
}

void enter_slice_view(ViewCamera& camera, DVec3 centre, std::array<double, 2> direction, double move_speed,
                      double turn_rate, double half_length) {
    // Leaving fly mode changes the pose and projection, so it comes before the save; leaving the
    // slice view then returns to a plan pose.
    if (camera.fly) set_fly_mode(camera, false);
    camera.animation.reset();
    SliceController slice;
    slice.saved = {camera.eye,  camera.target, camera.up,  camera.yaw,        camera.pitch,
                   camera.view_distance, camera.near, camera.far, camera.perspective};
    slice.centre = centre;
    // A zero-length or NaN direction fails the test and leaves the controller's initial direction.
    const double inverse = 1.0 / std::hypot(direction[0], direction[1]);
    if (std::isfinite(inverse) && inverse > 0.0) slice.direction = {direction[0] * inverse, direction[1] * inverse};
    slice.move_speed = move_speed;
    slice.turn_rate = turn_rate;
    slice.half_length = std::isfinite(half_length) ? half_length : 1.0;
    camera.slice = slice;
}

void leave_slice_view(ViewCamera& camera) {
    if (!camera.slice) return;
    const SavedCameraPose& saved = camera.slice->saved;
    camera.eye = saved.eye;
    camera.target = saved.target;
    camera.up = saved.up;
    camera.yaw = saved.yaw;
    camera.pitch = saved.pitch;
    camera.view_distance = saved.view_distance;
    camera.near = saved.near;
    camera.far = saved.far;
    camera.perspective = saved.perspective;
    // Comes last because saved refers into camera.slice.
    camera.slice.reset();
}

void apply_camera_settings(ViewCamera& camera, const CameraSettings& s) {
    camera.orbit_sensitivity = s.plan_orbit_sensitivity;
    camera.zoom_sensitivity = s.plan_zoom_sensitivity;
    camera.invert_vertical = s.plan_invert_vertical_look;
    camera.invert_horizontal = s.plan_invert_horizontal_look;
    camera.zoom_towards_cursor = s.plan_zoom_towards_cursor;
    camera.field_of_view = s.fly_field_of_view_radians;
    camera.look_sensitivity = s.fly_mouse_look_sensitivity;
    camera.fly_invert_vertical = s.fly_invert_vertical_look;
    camera.fly_invert_horizontal = s.fly_invert_horizontal_look;
    camera.near_clip_limit = s.fly_near_clip_limit;
    camera.max_clip_span = s.fly_max_clip_span;
    if (camera.fly) {
        // Outside fly mode the slab is left alone, and the new limits take effect on the next
        // entry. In fly mode, near 0.25 and far 200000 under limit 1 and span 150000 become 1 and
        // 150001.
        camera.near = std::fmax(camera.near, camera.near_clip_limit);
        camera.far = std::fmin(std::fmax(camera.far, camera.near * (1.0 + kCoincidentSquaredLength)),
                               camera.near + camera.max_clip_span);
    }
}

// ---- fitting -------------------------------------------------------------------------------------------------

namespace {

// Width over height of the viewport, the pixel counts taken as f32 first, at least 1e-9.
double fit_aspect(const ViewCamera& camera) {
    const double width = static_cast<float>(camera.viewport.width);
    const double height = static_cast<float>(camera.viewport.height);
    return std::fmax(width / std::fmax(height, 1.0), 1e-9);
}

double eye_distance(const ViewCamera& camera, double view_size) {
    // view_size is half the visible height. In perspective the eye backs off until that
    // half-height fills half the field of view: size 10 at 0.698 rad needs 10 / 0.364 = 27.5.
    const double d = camera.perspective ? view_size / std::tan(camera.field_of_view / 2.0) : view_size;
    return std::fmax(d, kMinimumDistance);
}

}  // namespace

void fit_view_to_extents(ViewCamera& camera, const std::optional<WorldBox>& box, std::uint32_t surface_width,
                         std::uint32_t surface_height) {
    camera.animation.reset();  // the fit sets the whole pose; a turn left running would undo it
    double size = 1.0;
    DVec3 centre{};
    if (box) {
        centre = box->centre();
        if (length(box->max - box->min) >= 1e-6) {
            const double aspect = fit_aspect(camera);
            const double half_height = (box->max.y - box->min.y) / 2.0;
            // Dividing by the aspect turns the width into the height needed to show it. A 400 ×
            // 100 box at aspect 2 has half-height 50 and half-width 100, so the size is 110 with
            // the margin.
            const double half_width = (box->max.x - box->min.x) / (2.0 * aspect);
            size = std::fmax(1.1 * std::fmax(half_height, half_width), kMinimumDistance);
        }
    }
    camera.view_distance = size;
    const double distance = eye_distance(camera, size);
    camera.yaw = kHalfPi;
    camera.pitch = -kHalfPi;
    camera.target = centre;
    camera.eye = centre + DVec3{0.0, 0.0, distance};
    camera.up = {0.0, 1.0, 0.0};
    if (!box) {
        const ViewportRect& v = camera.viewport;
        pan_camera_by_pixels(camera, surface_width / 2.0 - (v.x + v.width / 2.0),
                             surface_height / 2.0 - (v.y + v.height / 2.0));
    }
    camera.scene_origin = centre;
}

bool zoom_to_extents_keep_angle(ViewCamera& camera, const std::optional<WorldBox>& box) {
    if (!box) return false;
    // A standard view still turning would put back its pivot and distance in the next frame and lose the
    // fit: the turn ends at its goal first, and the fit keeps that angle.
    if (camera.animation) animation_step(camera, camera.animation->duration);
    const DVec3 d = camera_direction(camera);
    const DVec3 right = normalize_or_zero(cross(d, camera.up));
    const DVec3 up = normalize_or_zero(cross(right, d));
    const DVec3 centre = box->centre();
    double half_width = 0.0, half_height = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of corner choose min or max per axis; corner 5 is max x, min y, max z. All
        // eight are needed because the view may be oblique to the box.
        DVec3 o{corner & 1 ? box->max.x : box->min.x, corner & 2 ? box->max.y : box->min.y,
                corner & 4 ? box->max.z : box->min.z};
        o = o - centre;
        o.z *= camera.vertical_scale;
        half_width = std::fmax(half_width, std::fabs(dot(o, right)));
        half_height = std::fmax(half_height, std::fabs(dot(o, up)));
    }
    double size = 1.0;
    if (half_width > 1e-9 || half_height > 1e-9)
        size = std::fmax(std::fmax(half_height, half_width / fit_aspect(camera)) * 1.1, kMinimumDistance);
    camera.view_distance = size;
    // Needs no exaggeration: the scene origin becomes this same centre, and scaling elevations
    // about it leaves it in place.
    camera.target = centre;
    camera.eye = centre - d * eye_distance(camera, size);
    camera.scene_origin = centre;
    return true;
}

bool pan_view_2d(std::array<double, 2>& centre, std::array<double, 2> delta, double half_extent, double height) {
    if (!std::isfinite(delta[0]) || !std::isfinite(delta[1])) return false;
    // All checks precede the writes, so a rejected call leaves the centre whole. With half-extent
    // 50 and height 1000, a drag of 10 pixels moves it by 1.
    if (!std::isfinite(half_extent) || !(half_extent > 0.0) || !std::isfinite(height) || !(height > 0.0)) return false;
    centre[0] -= delta[0] * 2.0 * half_extent / height;
    centre[1] += delta[1] * 2.0 * half_extent / height;
    return delta[0] != 0.0 || delta[1] != 0.0;
}

}  // namespace vantric::rendering::graphics
