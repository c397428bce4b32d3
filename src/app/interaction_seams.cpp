#include "app/interaction_seams.h"

#include <charconv>
#include <cmath>

#include "app/app_state.h"
#include "app/cursor_snapping.h"
#include "app/spatial_tree.h"
#include "rendering/graphics/viewport_projection.h"
#include "app/frame_inputs.h"
#include "rendering/graphics/top_down_preview.h"
#include "app/main_window.h"
#include "app/view_navigation.h"
#include "rendering/graphics/camera_navigation.h"
#include "rendering/scene/fingerprints.h"

namespace vantric::app {

void handle_selection_pointer(App&) {}

void handle_left_press(App&) {}

void finish_polyline_placement(App& app) {
    app.tools.tool_picks.placement_points.clear();
    app.tools.circle_radius_entry.reset();
}

void reset_active_tool(App& app) {
    app.tools.tool_picks = ToolPicks{};
    app.tools.active_tool = ToolKind::None;
}

void commit_circle(App& app, double) { app.tools.circle_radius_entry.reset(); }

std::optional<PickHit> pick_scene_at_cursor(App&) { return std::nullopt; }

namespace {

// The tools that place or measure points, which the cursor modes snap for.
bool snapping_tool(ToolKind tool) {
    switch (tool) {
        case ToolKind::CreateLine:
        case ToolKind::CreatePolyline:
        case ToolKind::CreateCircle:
        case ToolKind::MeasureDistance:
        case ToolKind::MeasureAngle:
        case ToolKind::SliceLine: return true;
        default: return static_cast<std::uint32_t>(tool) == 1 || static_cast<std::uint32_t>(tool) == 5;
    }
}

}  // namespace

void update_cursor_world(App& app) {
    using rendering::graphics::NavigationButtonKind;
    const auto now = std::chrono::steady_clock::now();
    auto* renderer = app.view.renderer.get();

    // The unsnapped point: where the cursor ray meets the working plane.
    std::optional<model::Vec3> candidate;
    if (renderer) {
        if (const auto p = rendering::graphics::cursor_world_position(renderer->camera, app.tools.working_elevation))
            candidate = model::Vec3{p->x, p->y, p->z};
    }

    const bool quiet = !app.view.last_wheel_time || now - *app.view.last_wheel_time >= std::chrono::milliseconds(250);
    const bool free = !renderer || !renderer->camera.drag_button ||
                      renderer->camera.drag_button->kind != NavigationButtonKind::Right;
    const bool eligible = app.tools.cursor_mode != CursorMode::Regular && snapping_tool(app.tools.active_tool);
    const double rate = std::max<std::uint32_t>(app.settings.snap_poll_rate, 1);
    const bool tick = !app.tools.hover_poll_time ||
                      now - *app.tools.hover_poll_time >= std::chrono::duration<double>(1.0 / rate);

    std::optional<model::Vec3> snapped;
    if (quiet && free && eligible && tick) {
        app.tools.hover_poll_time = now;
        rebuild_object_pick_tree(app);
        if (renderer) {
            const auto& camera = renderer->camera;
            SnapQuery query;
            query.design = &app.items.scene_design;
            query.pick_tree = &app.items.pick_tree;
            query.triangulations = app.datasets.triangulations;
            query.hidden = &app.items.hidden_items;
            query.locked = &app.items.locked_items;
            query.view_projection = rendering::graphics::camera_matrices(camera);
            query.viewport_width = static_cast<float>(camera.viewport.width);
            query.viewport_height = static_cast<float>(camera.viewport.height);
            query.cursor_x = camera.cursor[0];
            query.cursor_y = camera.cursor[1];
            query.skip_occlusion = false;  // the x-ray view skips it once the App has that flag
            snapped = snap_cursor(query, app.tools.cursor_mode);
        }
    } else if (quiet && free && eligible && app.tools.cursor_snapped) {
        snapped = app.tools.cursor_world;
    }
    if (!free) return;
    const std::optional<model::Vec3> world = snapped ? snapped : candidate;
    const bool was_snapped = app.tools.cursor_snapped;
    if (world != app.tools.cursor_world) app.view.redraw_requested = true;
    app.tools.cursor_world = world;
    app.tools.cursor_snapped = snapped.has_value();
    if (was_snapped != app.tools.cursor_snapped || app.tools.cursor_snapped ||
        !app.tools.tool_picks.placement_points.empty() || app.tools.circle_radius_entry) {
        if (renderer) renderer->editor.overlay_dirty = true;
        app.view.redraw_requested = true;
    }
}

void handle_pointer_motion(App& app, double x, double y) {
    const std::array<float, 2> at{static_cast<float>(x), static_cast<float>(y)};
    app.view.cursor_position = at;
    // The camera keeps the pointer relative to the viewport; a right drag orbits, and a right press that has
    // moved far enough becomes an orbit drag.
    if (app.view.renderer) {
        auto& camera = app.view.renderer->camera;
        const std::array<float, 2> in_viewport{at[0] - static_cast<float>(camera.viewport.x),
                                               at[1] - static_cast<float>(camera.viewport.y)};
        if (rendering::graphics::feed_cursor_moved(camera, in_viewport)) app.view.redraw_requested = true;
    }
    begin_orbit_drag(app);
    update_cursor_world(app);
    // Where no orbit starts (fly mode, the slice view) a press that moved 3 px still stops being a click.
    if (app.view.right_press_position && !app.view.right_press_dragged) {
        const double dx = at[0] - (*app.view.right_press_position)[0];
        const double dy = at[1] - (*app.view.right_press_position)[1];
        if (std::hypot(dx, dy) >= 3.0) app.view.right_press_dragged = true;
    }
}

void handle_viewport_key(App& app, const platform::window::WindowEvent::KeyboardInput& key) {
    if (key.state == platform::window::ElementState::Pressed && key.key.code == platform::window::KeyCode::Escape &&
        app.dialogs.viewport_context_menu_open) {
        app.dialogs.viewport_context_menu_open = false;
        app.view.redraw_requested = true;
    }
}

void handle_preview_window_event(App& app, const platform::window::WindowEvent& event) {
    if (event.get_if<platform::window::WindowEvent::CloseRequested>()) {
        app.view.slice_preview_detached = false;
        if (app.view.renderer) app.view.renderer->top_down_preview.reset();
        app.view.redraw_requested = true;
    } else if (event.get_if<platform::window::WindowEvent::RedrawRequested>()) {
        app.view.redraw_requested = true;
    }
}

void needs_idle_redraw(App& app) {
    if (!app.view.renderer) return;
    if (rendering::scene::needs_idle_redraw(*app.view.renderer, frame_inputs_of(app), camera_motion_active(app),
                                            std::chrono::steady_clock::now()))
        app.view.redraw_requested = true;
}

std::optional<double> parse_positive_decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int points = 0;
    for (const char c : text) {
        if (c == '.') {
            if (++points > 1) return std::nullopt;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value) || !(value > 2.220446049250313e-16)) return std::nullopt;
    return value;
}

}  // namespace vantric::app
