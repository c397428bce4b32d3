/*
 * Carries a settings change through to the file, the live state and the camera. save_settings
 * limits the request, replaces the file, and then copies the result into the App, from where
 * apply_to_camera hands the navigation values to the renderer if there is one. The steps that
 * report failure all come before the first change to the App, and that order must be kept.
 */
#include "app/settings_update.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/config_dir.h"
#include "app/renderer_state.h"
#include "common/safe_file.h"
#include "logging/log.h"
#include "rendering/graphics/camera_navigation.h"

namespace vantric::app {
namespace {

constexpr std::string_view settings_log_target = "Vantric::app::commands::view";
constexpr double degrees_to_radians = 0.017453292519943295;

void apply_to_camera(SceneRenderer& renderer, const AppSettings& s) {
    rendering::graphics::CameraSettings camera;
    camera.plan_orbit_sensitivity = s.plan_orbit_sensitivity;
    camera.plan_zoom_sensitivity = s.plan_zoom_sensitivity;
    camera.plan_invert_vertical_look = s.plan_invert_vertical_look;
    camera.plan_invert_horizontal_look = s.plan_invert_horizontal_look;
    camera.plan_zoom_towards_cursor = s.plan_zoom_towards_cursor;
    // The setting is in degrees and the camera takes radians: 40 becomes about 0.698.
    camera.fly_field_of_view_radians = s.fly_field_of_view_degrees * degrees_to_radians;
    camera.fly_mouse_look_sensitivity = s.fly_mouse_look_sensitivity;
    camera.fly_invert_vertical_look = s.fly_invert_vertical_look;
    camera.fly_invert_horizontal_look = s.fly_invert_horizontal_look;
    camera.fly_near_clip_limit = s.fly_near_clip_limit;
    camera.fly_max_clip_span = s.fly_max_clip_span;
    rendering::graphics::apply_camera_settings(renderer.camera, camera);
}

}  // namespace

Status save_settings(App& app, const AppSettings& requested) {
    // The limited copy is used for everything below, so the file, the live settings and the
    // settings window show the same values even when the request was out of range.
    const AppSettings settings = apply_settings_ranges(requested);
    const auto path = VANTRIC_TRY(config_dir(settings_file_entry));
    VANTRIC_TRY(replace_file_atomically(path, settings_file_text(settings)));

    app.settings = settings;
    app.dialogs.settings_window_copy = settings;
    // Switching a display off also drops its last result, so no old figures remain when it is
    // switched on again.
    if (!settings.frame_counter_enabled) app.frame.measured_frame_rate.reset();
    if (!settings.debug_chunk_coloring) app.frame.chunk_statistics.reset();
    // There may be no renderer yet; the values are then kept in app.settings alone.
    if (app.view.renderer) apply_to_camera(*app.view.renderer, settings);

    logging::debug(settings_log_target,
                   "Applied preferences (dark_mode={}, snap_rate={}, fps_cap={}, frame_counter={}, debug_chunks={})",
                   settings.dark_mode, settings.snap_poll_rate, settings.frame_rate_cap,
                   settings.frame_counter_enabled, settings.debug_chunk_coloring);
    app.view.redraw_requested = true;
    return {};
}

}  // namespace vantric::app
