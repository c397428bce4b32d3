#include "app/settings_update.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/config_dir.h"
#include "common/safe_file.h"
#include "logging/log.h"

namespace vantric::app {
namespace {

constexpr std::string_view log_target = "Vantric::app::commands::view";
constexpr double degrees_to_radians = 0.017453292519943295;

void apply_to_cameras(SceneRenderer& renderer, const AppSettings& s) {
    auto& plan = renderer.plan_camera;
    plan.orbit_sensitivity = s.plan_orbit_sensitivity;
    plan.zoom_sensitivity = s.plan_zoom_sensitivity;
    plan.invert_vertical_look = s.plan_invert_vertical_look;
    plan.invert_horizontal_look = s.plan_invert_horizontal_look;
    plan.zoom_towards_cursor = s.plan_zoom_towards_cursor;

    auto& fly = renderer.fly_camera;
    fly.mouse_look_sensitivity = s.fly_mouse_look_sensitivity;
    fly.invert_vertical_look = s.fly_invert_vertical_look;
    fly.invert_horizontal_look = s.fly_invert_horizontal_look;
    fly.field_of_view_radians = s.fly_field_of_view_degrees * degrees_to_radians;
    fly.near_clip_limit = s.fly_near_clip_limit;
    fly.max_clip_span = s.fly_max_clip_span;
    if (renderer.camera.fly) {
        const double near = std::max(fly.near_plane, s.fly_near_clip_limit);
        fly.near_plane = near;
        fly.far_plane = std::min(std::max(fly.far_plane, near * 1.0000000000000002), near + s.fly_max_clip_span);
    }
}

}  // namespace

Status save_settings(App& app, const AppSettings& requested) {
    const AppSettings settings = apply_settings_ranges(requested);
    const auto path = VANTRIC_TRY(config_dir(settings_file_entry));
    VANTRIC_TRY(replace_file_atomically(path, settings_file_text(settings)));

    app.settings = settings;
    app.dialogs.settings_window_copy = settings;
    if (!settings.frame_counter_enabled) app.view.measured_frame_rate.reset();
    if (!settings.debug_chunk_coloring) app.view.chunk_statistics.reset();
    if (app.view.renderer) apply_to_cameras(*app.view.renderer, settings);

    logging::debug(log_target,
                   "Applied preferences (dark_mode={}, snap_rate={}, fps_cap={}, frame_counter={}, debug_chunks={})",
                   settings.dark_mode, settings.snap_poll_rate, settings.frame_rate_cap,
                   settings.frame_counter_enabled, settings.debug_chunk_coloring);
    app.view.redraw_requested = true;
    return {};
}

}  // namespace vantric::app
