/*
 * Turns the vertical slice view on and off. Switching on only arms the slice-line tool; the view
 * itself starts in enter_slice_view_from_line, which runs once per press: the first press stores a
 * start point in the tool picks, and the second uses and clears it, aims the camera and sets
 * slice_view_active. Switching off reverses this and resets the renderer's preview and camera.
 * Both directions clear the preview's view and pointer state, so a drag in the preview cannot
 * carry over from one session to the next.
 */
#include "app/commands/view/slice_view.h"

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/tool_state.h"
#include "app/view_navigation.h"
#include "logging/activity.h"
#include "rendering/graphics/camera_navigation.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::app::commands::view {
namespace {

constexpr std::string_view slice_log_target = "Vantric::app::commands::slice";
constexpr double pi = 3.141592653589793;

void reset_preview(App& app) {
    app.view.top_down_preview_view = {};
    app.input.preview_cursor_position.reset();
    app.input.preview_middle_drag = false;
}

void mark_scene_dirty(App& app) {
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    app.view.redraw_requested = true;
}

}  // namespace

void set_slice_view(App& app, bool enabled) {
    if (enabled) {
        // Refusing while the view is active keeps a repeated command from arming the tool again
        // over a running slice.
        if (app.view.slice_view_active || app.view.fly_mode_requested) return;
        app.tools.active_tool = ToolKind::SliceLine;
        app.view.redraw_requested = true;
        return;
    }
    if (!app.view.slice_view_active) return;
    app.view.slice_view_active = false;
    app.view.slice_preview_detached = false;
    reset_preview(app);
    if (app.view.renderer) {
        app.view.renderer->top_down_preview.reset();
        rendering::graphics::leave_slice_view(app.view.renderer->camera);
    }
    app.view.redraw_requested = true;
    logging::log_user_message(logging::MessageLevel::Info, slice_log_target, "Exited slice view");
}

void enter_slice_view_from_line(App& app) {
    auto& tools = app.tools;
    const bool snapping = tools.cursor_mode != CursorMode::Regular;
    // With snapping on, a raw cursor position is not accepted: the press is ignored until the
    // cursor has snapped to something.
    if (!tools.cursor_world || (snapping && !tools.cursor_snapped)) return;
    const model::Vec3 point = *tools.cursor_world;
    auto& first = tools.tool_picks.slice_line_start;
    if (!first) {
        first = point;
        mark_scene_dirty(app);
        return;
    }
    const double dx = point.x - first->x, dy = point.y - first->y;
    // The limit is on the squared plan length, so a second press within 1e-6 of the first is
    // ignored and the start point stays held. Height is left out: two points straight above each
    // other give no direction.
    if (dx * dx + dy * dy <= 1e-12) return;

    const double length = std::hypot(dx, dy);
    double ux = dx / length, uy = dy / length;
    // Extreme coordinates can overflow the length and turn the quotient into NaN; the plane then
    // runs along x.
    if (!std::isfinite(ux) || !std::isfinite(uy)) ux = 1.0, uy = 0.0;
    const double mx = (first->x + point.x) / 2, my = (first->y + point.y) / 2, mz = (first->z + point.z) / 2;
    // first refers to the stored pick itself, so the direction and midpoint have to be computed
    // before it is cleared.
    first.reset();
    tools.active_tool = ToolKind::None;
    reset_preview(app);
    if (app.view.fly_mode_requested) {
        app.view.fly_mode_requested = false;
        app.view.redraw_requested = true;
    }

    if (app.view.renderer) {
        auto& camera = app.view.renderer->camera;
        if (camera.fly) rendering::graphics::set_fly_mode(camera, false);
        apply_pointer_grab(app);
        if (!camera.slice) {
            const double aspect =
                std::max(double(camera.viewport.width) / std::max(double(camera.viewport.height), 1.0), 1e-9);
            // For a line of 200 in a viewport twice as wide as tall this gives max(100, 1) / 2 *
            // 1.1 = 55. The floors keep a very short line or an empty viewport from giving a zero
            // or infinite size.
            const double size = std::max(std::max(length / 2, 1.0) / aspect * 1.1, 1e-4);
            const rendering::DVec3 eye{
                mx, my, camera.scene_origin.z + (mz - camera.scene_origin.z) * camera.vertical_scale};
            const auto& s = app.view.slice_settings;
            rendering::graphics::enter_slice_view(camera, eye, {ux, uy}, s.movement_speed, s.rotation_speed_degrees * pi / 180,
                                                  length / 2);
            // Movement still queued from before the press would otherwise be applied to the newly
            // placed camera.
            camera.pending_pan = {0.0, 0.0};
            camera.pending_orbit = {0.0, 0.0};
            camera.pending_zoom = 0.0;
            camera.view_distance = size;
            camera.eye = eye;
            // The view direction is the line's left-hand normal: a line running along +x, (1, 0),
            // looks along +y, (0, 1), and yaw becomes atan2(1, 0), a quarter turn.
            camera.target = eye + rendering::DVec3{-uy, ux, 0.0} * size;
            camera.up = {0.0, 0.0, 1.0};
            if (std::hypot(-uy, ux) > 2.220446049250313e-16) camera.yaw = std::atan2(ux, -uy);
            camera.pitch = 0.0;
        }
        app.view.slice_view_active = true;
        tools.cursor_snapped = false;
        mark_scene_dirty(app);
    } else {
        tools.cursor_snapped = false;
    }
    app.view.redraw_requested = true;
    logging::log_user_message(logging::MessageLevel::Info, slice_log_target,
                              "Entered slice view @ {:.3f}, {:.3f}, {:.3f} along {:.3f}, {:.3f} ({}m line)", mx, my, mz, ux,
                              uy, length);
}

}  // namespace vantric::app::commands::view
