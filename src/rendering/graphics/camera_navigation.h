// How the camera moves: the input that window events accumulate into it, the once-a-frame step that works
// that input off in plan, fly and slice view and through the standard-view turns, the switch between plan
// and fly mode, the orbit pivot, the viewer settings, and fitting the view to a box.
//
//   plan   orthographic; right drag orbits about a pivot, middle drag pans, the wheel zooms (towards the
//          cursor when asked): one wheel line at the default sensitivity divides or multiplies the distance
//          by 1.5, independent of the frame time;
//   fly    perspective; mouse look while the right button is held, W S A D E Q (Shift: ×3) with smoothed
//          velocity, the wheel changes the speed by ×1.25 a line;
//   slice  orthographic, looking horizontally at a vertical section: W S move it, Q E turn it, middle drag
//          pans, the wheel zooms;
//   standard views: a 0.28 s ease-out turn of the plan camera to one of six axis directions.
//
// Degenerate vectors never give NaN poses: a normalisation that fails keeps the previous value or the stated
// fallback, and eye–target distances are floored at 1e-4.
//
// Interface thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "rendering/graphics/camera.h"

namespace vantric::rendering::graphics {

// ---- input ---------------------------------------------------------------------------------------------------

// A wheel turn: its vertical delta in lines or in pixels of smooth scrolling.
struct WheelDelta {
    bool in_lines = true;
    double y = 0.0;
};

// In the slice view the slice zoom grows (100 units a line, 1 a pixel); in fly mode the speed is multiplied by
// 1.25^(lines, or pixels / 100) and kept within [0.01, 1e9]; otherwise a running animation is cancelled and
// the plan zoom grows. Always stamps `last_interaction` with `now`.
void feed_wheel(ViewCamera& camera, WheelDelta wheel, CameraClock::time_point now);

// The pointer's new position relative to the viewport. While the right button drags outside fly mode and the
// slice view, the motion since the last position cancels an animation and adds to the orbit; true then.
bool feed_cursor_moved(ViewCamera& camera, std::array<float, 2> viewport_position);

// Raw (unaccelerated, unclipped) pointer motion: fly look while the right button is held in fly mode; with the
// middle button the slice pan in the slice view, else the plan pan (animation cancelled) outside fly mode.
// The pans take (−dx, +dy). True when the motion was taken.
bool feed_raw_motion(ViewCamera& camera, double dx, double dy);

// A press of Left, Middle, or Right in fly mode takes the drag button when none is held (Right always takes
// it); a fly-mode Right press also clears the look delta, the movement keys and the velocity and makes the
// next fly step stand still. A plan-mode Right press only becomes a drag through `begin_orbit_about`.
void press_navigation_button(ViewCamera& camera, NavigationButton button);
// A release of the drag button (an Other button with the same code) ends the drag; every Right release also
// clears the orbit pivot and its marker and the fly input.
void release_navigation_button(ViewCamera& camera, NavigationButton button);
// Focus lost: the drag ends, orbit pivot, marker and every pending drag input are cleared, fly motion stops at
// once and the slice keys are released.
void release_navigation_input(ViewCamera& camera);

enum class FlyKey : std::uint8_t { Forward, Back, Left, Right, Up, Down, Fast };
void record_fly_key(ViewCamera& camera, FlyKey key, bool pressed);
enum class SliceKey : std::uint8_t { Forward, Back, TurnLeft, TurnRight };
// Ignored while the slice view is off.
void record_slice_key(ViewCamera& camera, SliceKey key, bool pressed);

// Whether the pointer should be locked (hidden, only relative motion): fly mode with the right button held.
bool wants_pointer_lock(const ViewCamera& camera);

// ---- the frame step ------------------------------------------------------------------------------------------

// Works off the input gathered since the last frame, exactly one of: the slice step, the view animation, the
// fly step, the plan step (in that precedence). `elapsed` is the time since the previous frame; the fly and
// slice steps clamp it to 0.1 s, the animation takes it whole. The uniform is the frame's to update after.
void advance_camera(ViewCamera& camera, std::chrono::nanoseconds elapsed);

// ---- modes, views and the pivot ------------------------------------------------------------------------------

// Switches between plan and fly mode; nothing when the camera is already in that mode. Entering keeps the
// position and direction, with the clip range turned into a perspective one; leaving re-centres the orbit on
// the known scene bounds along the old direction and makes the slab symmetric. The caller applies the
// pointer lock afterwards.
void set_fly_mode(ViewCamera& camera, bool on);

// The camera position relative to the target of each standard view; any other byte is `Up`.
enum class StandardView : std::uint8_t { Up = 0, Down = 1, North = 2, South = 3, West = 4, East = 5 };
StandardView standard_view_from_byte(std::uint8_t value);
// Starts the 0.28 s turn to that view about the target, at the current distance; clears the orbit pivot.
void set_standard_view(ViewCamera& camera, StandardView view);

// The unit vector in the plane of v and u perpendicular to v (v × u, then × v); with v parallel to u the
// reference axis Y (when |v.z| > 0.9) or Z stands in for u; u itself when nothing can be made of them.
DVec3 perpendicular_up_vector(DVec3 v, DVec3 u);

// A right-button press that has become an orbit drag about a picked world point (true elevation): yaw and
// pitch follow the current direction, any animation ends, the pivot (exaggerated) and its marker are set and
// the right button holds the view.
void begin_orbit_about(ViewCamera& camera, DVec3 pivot);

// The slice view: entering saves the pose and projection (fly mode must be off), cancels an animation and
// sets the section (`half_length`: half the picked line, which the top-down preview frames); leaving puts the
// saved pose back.
void enter_slice_view(ViewCamera& camera, DVec3 centre, std::array<double, 2> direction, double move_speed,
                      double turn_rate, double half_length = 1.0);
void leave_slice_view(ViewCamera& camera);

// The viewer settings the camera follows.
struct CameraSettings {
    double plan_orbit_sensitivity = 0.003;
    double plan_zoom_sensitivity = 0.005;
    bool plan_invert_vertical_look = false;
    bool plan_invert_horizontal_look = false;
    bool plan_zoom_towards_cursor = true;
    double fly_field_of_view_radians = 0.6981317007977318;
    double fly_mouse_look_sensitivity = 0.003;
    bool fly_invert_vertical_look = false;
    bool fly_invert_horizontal_look = false;
    double fly_near_clip_limit = 0.25;
    double fly_max_clip_span = 150000.0;
};
// Copies the settings; in fly mode the clip range is pulled within the new limits.
void apply_camera_settings(ViewCamera& camera, const CameraSettings& settings);

// ---- fitting -------------------------------------------------------------------------------------------------

// Looks straight down (yaw π/2, pitch −π/2, up +Y) on the box centre with the half-height 1.1 × the larger of
// half the box height and half its width over the viewport's aspect (1 without a box or for a box of diagonal
// below 1e-6); the eye at that distance (over tan(fov / 2) in perspective). Without a box the view is also
// panned by the offset of the viewport's centre from the surface's. The scene origin becomes the centre: the
// caller drops whatever holds scene-relative coordinates.
void fit_view_to_extents(ViewCamera& camera, const std::optional<WorldBox>& box, std::uint32_t surface_width,
                         std::uint32_t surface_height);

// Keeps the view direction, yaw, pitch and up and frames the box (exaggerated about its centre) across the
// view's right and up axes; the scene origin becomes the box centre. Nothing without a box (false).
bool zoom_to_extents_keep_angle(ViewCamera& camera, const std::optional<WorldBox>& box);

// Middle-drag pan of the 2-D top-down overview: centre.x −= dx × 2e / h, centre.y += dy × 2e / h when the
// delta is finite and e and h are finite and positive; returns whether the delta was non-zero (false,
// nothing changed, when the inputs fail those tests).
bool pan_view_2d(std::array<double, 2>& centre, std::array<double, 2> delta, double half_extent, double height);

}  // namespace vantric::rendering::graphics
