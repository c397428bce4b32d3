/*
 * Connects the App's state to the camera routines of the rendering engine. Each frame, the camera
 * step advances the motion, refits the clip range and then writes the uniform. Pointer input
 * reaches the camera through the fly mode switch and the start of an orbit drag. The fitting
 * functions frame what `visible_scene_of` gathers, drop the caches tied to the old scene origin
 * and refit the clip range, in that order.
 */
#include "app/view_navigation.h"

#include <cmath>

#include "app/app_state.h"
#include "app/interaction_seams.h"
#include "app/renderer_state.h"
#include "logging/activity.h"
#include "rendering/graphics/camera_navigation.h"
#include "rendering/graphics/viewport_projection.h"

namespace vantric::app {
namespace {

namespace graphics = rendering::graphics;

constexpr std::string_view view_log_target = "Vantric::app::commands::view";

// After the fit the scene origin has moved: everything that holds coordinates relative to it is rebuilt.
void drop_view_caches(SceneRenderer& renderer) {
    invalidate_scene_caches(renderer);
    graphics::reset_dataset_view_caches(renderer);
    // Also read by `fit_clip_range`, which takes it as a static rebuild; that is why callers drop
    // the caches before they refit the range.
    renderer.scene_changed = true;
}

// The clip range of the frame, outside the slice view (whose slab the renderer sets itself).
void fit_clip_range(App& app) {
    // Dereferenced without a test: callers must have checked that there is a renderer.
    auto& renderer = *app.view.renderer;
    if (app.view.slice_view_active) return;
    const bool static_rebuild = renderer.document.gate.document_dirty || renderer.scene_changed;
    graphics::update_view_clip_range(renderer.camera, renderer.view_bounds, visible_scene_of(app), static_rebuild);
}

}  // namespace

// The result points into the App, so it must not outlive the data it was built from. Without an
// active document the design fields keep their defaults and only the datasets and the hidden set
// are filled in.
graphics::VisibleScene visible_scene_of(const App& app) {
    graphics::VisibleScene scene;
    if (const auto* project = active_document(app)) {
        scene.design = &project->design;
        scene.loaded_layers = &project->loaded_layers;
        scene.design_revision = project->revision;
    }
    scene.triangulations = app.datasets.triangulations;
    scene.block_models = app.datasets.block_models;
    scene.drill_holes = app.datasets.drill_holes;
    scene.point_clouds = app.datasets.point_clouds;
    scene.hidden_items = &app.items.hidden_items;
    return scene;
}

std::optional<rendering::WorldBox> visible_scene_extents(const App& app) {
    return graphics::visible_scene_extents(visible_scene_of(app));
}

void update_camera(App& app, std::chrono::steady_clock::duration elapsed) {
    if (!app.view.renderer) return;
    auto& renderer = *app.view.renderer;
    // The step consumes the pending input that the motion test sees, so the interaction is stamped first:
    // a pan or orbit keeps the volume passes at their reduced scale as a wheel turn does.
    if (graphics::camera_motion_active(renderer.camera)) renderer.camera.last_interaction = graphics::CameraClock::now();
    graphics::advance_camera(renderer.camera, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
    // Follows the camera step so that the range fits the new position, and precedes the uniform so
    // that both reach it in the same frame.
    fit_clip_range(app);
    graphics::update_camera_uniform(renderer, app.settings.block_model_interaction_resolution_divisor);
}

void apply_pointer_grab(App& app) {
    if (!app.view.renderer || !app.view.window) return;
    (void)app.view.window->set_cursor_grab(graphics::wants_pointer_lock(app.view.renderer->camera));
}

void set_cursor_grab(App& app) {
    if (!app.view.renderer) return;
    auto& camera = app.view.renderer->camera;
    if (camera.fly == app.view.fly_mode_requested) return;
    // The mode is set before the grab is applied, because the grab is decided from the camera's
    // own state.
    graphics::set_fly_mode(camera, app.view.fly_mode_requested);
    apply_pointer_grab(app);
}

bool camera_motion_active(const App& app) {
    return app.view.renderer && graphics::camera_motion_active(app.view.renderer->camera);
}

void begin_orbit_drag(App& app) {
    // `right_press_dragged` is set at the end of this function, so one press starts at most one
    // orbit and the pivot stays put while the drag goes on.
    if (!app.view.renderer || app.view.fly_mode_requested || app.input.right_press_dragged ||
        app.view.slice_view_active || !app.input.right_press_position || !app.input.cursor_position)
        return;
    auto& camera = app.view.renderer->camera;
    camera.last_interaction = graphics::CameraClock::now();
    const auto& press = *app.input.right_press_position;
    const auto& cursor = *app.input.cursor_position;
    // Measured from the press, not from the last position, so slow movement adds up. From (100,
    // 100), a cursor at (102, 102) is 2.83 away and does not start the drag; (103, 100) is exactly
    // 3 and does.
    if (std::hypot(cursor[0] - press[0], cursor[1] - press[1]) < 3.0) return;

    // The pivot: the scene item under the cursor, or the point under it on the focal plane of the view.
    rendering::DVec3 pivot;
    if (const auto hit = pick_scene_at_cursor(app); hit && hit->kind >= 0) {
        pivot = {hit->point.x, hit->point.y, hit->point.z};
    } else {
        pivot = graphics::cursor_focal_point(camera);
        const double oz = camera.scene_origin.z;
        // Undoes the vertical exaggeration about the origin's height. With the origin at 100 and a
        // scale of 2, a focal z of 140 becomes 40 / 2 + 100 = 120.
        pivot.z = (pivot.z - oz) / camera.vertical_scale + oz;
    }
    graphics::begin_orbit_about(camera, pivot);
    app.input.right_press_dragged = true;
    app.view.redraw_requested = true;
}

void fit_view_after_load(App& app) {
    if (!app.view.renderer) return;
    auto& renderer = *app.view.renderer;
    graphics::fit_view_to_extents(renderer.camera, visible_scene_extents(app), renderer.surface_configuration.width,
                                  renderer.surface_configuration.height);
    drop_view_caches(renderer);
    fit_clip_range(app);
}

void reset_view_fit_extents(App& app) {
    if (app.view.renderer) {
        fit_view_after_load(app);
        app.view.redraw_requested = true;
    }
    // Logged even without a renderer, when nothing was fitted.
    logging::log_user_message(logging::MessageLevel::Info, view_log_target, "Reset view (fit to extents)");
}

void zoom_to_extents_keep_angle(App& app) {
    if (app.view.renderer) {
        auto& renderer = *app.view.renderer;
        // The caches are dropped only when the call reports that it framed something; otherwise
        // the scene-relative data is kept.
        if (graphics::zoom_to_extents_keep_angle(renderer.camera, visible_scene_extents(app))) {
            drop_view_caches(renderer);
            fit_clip_range(app);
        }
        app.view.redraw_requested = true;
    }
    logging::log_user_message(logging::MessageLevel::Info, view_log_target, "Zoom to extents (preserving angle)");
}

}  // namespace vantric::app
