#include "app/interaction_seams.h"

#include <charconv>
#include <cmath>

#include "app/app_state.h"
#include "rendering/graphics/top_down_preview.h"
#include "app/main_window.h"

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

void handle_pointer_motion(App& app, double x, double y) {
    const std::array<float, 2> at{static_cast<float>(x), static_cast<float>(y)};
    app.view.cursor_position = at;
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

void apply_pointer_grab(App& app) {
    if (!app.view.renderer || !app.view.window) return;
    const auto& camera = app.view.renderer->camera;
    const bool grab = camera.fly && camera.drag_button &&
                      camera.drag_button->kind == rendering::graphics::NavigationButtonKind::Right;
    // A refused grab is ignored: fly mode still works, only the pointer may leave the window.
    (void)app.view.window->set_cursor_grab(grab);
}

void set_cursor_grab(App& app) {
    if (!app.view.renderer) return;
    if (app.view.renderer->camera.fly == app.view.fly_mode_requested) return;
    app.view.renderer->camera.fly = app.view.fly_mode_requested;
    apply_pointer_grab(app);
}

void update_camera(App& app, double) {
    if (!app.view.renderer) return;
    auto& c = app.view.renderer->camera;
    c.pending_zoom = 0.0;
    c.slice_pending_zoom = 0.0;
    c.look_delta = {0.0, 0.0};
    c.pan_delta = {0.0, 0.0};
    c.orbit_delta = {0.0, 0.0};
    c.slice_pan = {0.0, 0.0};
    c.velocity = {};
    c.view_animation_running = false;
}

bool camera_motion_active(const App& app) {
    if (!app.view.renderer) return false;
    const auto& c = app.view.renderer->camera;
    return c.pending_zoom != 0.0 || c.slice_pending_zoom != 0.0 || c.look_delta != std::array<double, 2>{} ||
           c.pan_delta != std::array<double, 2>{} || c.orbit_delta != std::array<double, 2>{} ||
           c.slice_pan != std::array<double, 2>{} || !(c.velocity == rendering::graphics::DVec3{}) ||
           c.view_animation_running;
}

void needs_idle_redraw(App&) {}

void fit_view_after_load(App&) {}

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
