#include "app/interaction_seams.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/app_state.h"
#include "app/commands/view/slice_view.h"
#include "app/cursor_picking.h"
#include "app/cursor_snapping.h"
#include "app/spatial_tree.h"
#include "app/top_down_preview.h"
#include "rendering/graphics/viewport_projection.h"
#include "app/frame_inputs.h"
#include "rendering/graphics/top_down_preview.h"
#include "app/main_window.h"
#include "app/project_session.h"
#include "app/view_navigation.h"
#include "rendering/graphics/camera_navigation.h"
#include "rendering/scene/fingerprints.h"
#include "app/selection_refresh.h"
#include "app/commands/dialogs/dialog_commands.h"
#include "logging/activity.h"
#include "model/design_database.h"
#include <fmt/format.h>

namespace vantric::app {

void handle_selection_pointer(App&) {}

namespace {

// A click while a dialog waits on the viewport goes to that dialog's input instead of the selection: the
// surface pick takes a loaded triangulation, the clip boundary pick a closed polyline of three or more
// vertices, and Create Triangulation collects polylines (two vertices at least, three when closed), a
// second click on a collected one dropping it again. Clicks on anything else change nothing. True when a
// dialog took the click.
bool dialog_pick_click(App& app) {
    auto& d = app.dialogs;
    const bool boundary_pick = d.clip_surface.open && d.closed_polyline_pick;
    if (!d.surface_pick && !boundary_pick && !d.create_triangulation.open) return false;
    const auto hit = pick_scene_at_cursor(app);
    const auto* project = active_document(app);
    if (d.surface_pick) {
        if (hit && hit->kind == static_cast<std::int32_t>(model::EntityKind::Triangulation))
            for (const auto& t : app.datasets.triangulations)
                if (t.id.value == hit->id && t.header.loaded) commands::dialogs::apply_surface_pick(app, t.id, t.name);
        return true;
    }
    if (!hit || hit->kind != static_cast<std::int32_t>(model::EntityKind::DesignObject) || !project) return true;
    const model::ObjectId id{hit->id};
    const model::DesignObject* object = model::find_design_object(project->design, id);
    const auto* line = object ? object->get_if<model::DesignPolyline>() : nullptr;
    if (!line) return true;
    if (boundary_pick) {
        if (!line->closed || line->verts.size() < 3) return true;
        const model::Layer* layer = model::find_design_layer(project->design, line->layer);
        d.picked_boundary = id;
        d.boundary_label = fmt::format("Polyline on '{}'", layer ? layer->name : std::string("?"));
        d.closed_polyline_pick = false;
        d.status_hint.reset();
        app.tools.hovered_polyline = id;
    } else {
        auto& objects = d.create_triangulation.objects;
        const model::ItemKey key{model::EntityKind::DesignObject, id.value};
        if (std::find(objects.begin(), objects.end(), id) != objects.end()) {
            std::erase(objects, id);
            app.items.selection.erase(key);
        } else if (line->verts.size() >= (line->closed ? 3u : 2u)) {
            objects.push_back(id);
            app.items.selection.insert(key);
        }
    }
    refresh_selection_state(app);
    app.view.redraw_requested = true;
    return true;
}

// A Left press with no tool: the item under the cursor joins, leaves or replaces the selection.
void selection_click(App& app) {
    if (dialog_pick_click(app)) return;
    if (app.tools.box_select_mode) return;
    if (!active_document(app) && app.datasets.triangulations.empty()) return;
    const auto hit = pick_scene_at_cursor(app);
    const auto& mods = app.view.modifiers;
    auto& selection = app.items.selection;
    if (!hit || hit->kind < 0) {
        // A click on empty ground selects nothing: the selection goes unless it is being added to.
        if (!mods.shift && !mods.control) selection.clear();
    } else {
        const model::ItemKey key{static_cast<model::EntityKind>(hit->kind), hit->id};
        int mode = mods.shift ? 2 : mods.control ? 1 : 0;
        if (key.kind == model::EntityKind::DesignObject) {
            activate_project_of_object(app, model::ObjectId{hit->id});
            app.tools.cursor_world = hit->point;
        } else if (!mods.shift && !mods.control && selection.contains(key)) {
            mode = 2;  // a plain click on a selected dataset deselects it
        }
        if (mode == 0) selection.clear();
        if (mode == 2 && selection.contains(key)) {
            selection.erase(key);
        } else {
            selection.insert(key);
        }
    }
    app.dialogs.context_triangulation.reset();
    refresh_selection_state(app);
    app.view.redraw_requested = true;
}

}  // namespace

void handle_left_press(App& app) {
    // The drawing and editing tools handle their own clicks.
    if (app.tools.active_tool == ToolKind::None) selection_click(app);
    if (app.tools.active_tool == ToolKind::SliceLine) commands::view::enter_slice_view_from_line(app);
}

void finish_polyline_placement(App& app) {
    app.tools.tool_picks.placement_points.clear();
    app.tools.circle_radius_entry.reset();
}

void reset_active_tool(App& app) {
    app.tools.tool_picks = ToolPicks{};
    clear_edit_tool_steps(app.tools.edit);
    app.tools.active_tool = ToolKind::None;
}

void commit_circle(App& app, double) { app.tools.circle_radius_entry.reset(); }

std::optional<PickHit> pick_scene_at_cursor(App& app) {
    const auto* renderer = app.view.renderer.get();
    if (!renderer) return std::nullopt;
    auto pick = cursor_pick_of(*renderer, &app.items.scene_design, app.datasets.triangulations,
                               &app.items.hidden_items, &app.items.locked_items, false);
    if (!pick) return std::nullopt;
    pick->drill_holes = app.datasets.drill_holes;
    return app::pick_scene_at_cursor(*renderer, *pick);
}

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

// Escape ends one pending state a press, the innermost first: the context menu, a text edit, a waiting
// pick, the slice view, then the active tool's own state.
void escape_cascade(App& app) {
    auto& d = app.dialogs;
    auto& t = app.tools;
    app.view.redraw_requested = true;
    if (d.viewport_context_menu_open) {
        d.viewport_context_menu_open = false;
        return;
    }
    if (t.text_edit) {
        cancel_text_edit(app);
        return;
    }
    if (d.closed_polyline_pick) {
        d.closed_polyline_pick = false;
        d.status_hint.reset();
        refresh_selection_state(app);
        return;
    }
    if (app.view.slice_view_active) {
        commands::view::set_slice_view(app, false);  // puts back the camera the view saved
        return;
    }
    if (t.active_tool == ToolKind::CreateCircle) {
        if (!t.circle_radius_entry) {
            t.active_tool = ToolKind::None;
        } else if (!t.circle_radius_entry->text.empty()) {
            t.circle_radius_entry->text.clear();
            t.circle_radius_entry->anchor.reset();
            t.circle_radius_entry->changed = true;
        } else {
            t.circle_radius_entry.reset();
        }
        if (app.view.renderer) app.view.renderer->scene_changed = true;
        return;
    }
    if (t.active_tool == ToolKind::None && t.tool_picks.placement_points.empty()) return;
    reset_active_tool(app);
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
            if (snapped && !query.skip_occlusion &&
                point_occluded_by_volume(*renderer, *snapped, query.hidden, query.view_projection,
                                         query.viewport_width, query.viewport_height))
                snapped.reset();
            // A drawn point-cloud point under the cursor competes with the snapped point: the nearer along the
            // cursor ray wins (the snapped point on a tie).
            if (const auto hit = pick_point_cloud_at_cursor(*renderer, query, kSnapRadiusPixels)) {
                const model::Vec3 p{hit->point.x, hit->point.y, hit->point.z};
                const auto ray = rendering::graphics::cursor_ray(camera);
                auto along = [&](const model::Vec3& v) {
                    return (v.x - ray->origin.x) * ray->direction.x + (v.y - ray->origin.y) * ray->direction.y +
                           (v.z - ray->origin.z) * ray->direction.z;
                };
                if (!snapped || (ray && along(p) < along(*snapped))) snapped = p;
            }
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

namespace {

// What a click would take while a dialog waits on the viewport: the hovered loaded triangulation of a
// surface pick (highlighted), or the hovered closed polyline of the boundary pick. The App is written only
// when the hover changed.
void update_dialog_pick_hover(App& app) {
    auto& d = app.dialogs;
    const bool boundary_pick = d.clip_surface.open && d.closed_polyline_pick;
    if (!d.surface_pick && !boundary_pick) return;
    const auto hit = pick_scene_at_cursor(app);
    std::optional<std::string> text;
    ItemKeySet highlight;
    std::optional<model::ObjectId> polyline;
    if (d.surface_pick) {
        if (hit && hit->kind == static_cast<std::int32_t>(model::EntityKind::Triangulation))
            for (const auto& t : app.datasets.triangulations)
                if (t.id.value == hit->id && t.header.loaded) {
                    text = fmt::format("Surface | {}", t.name);
                    highlight.insert(model::item_key(t.id));
                }
        if (text == d.status_hint && highlight == app.items.highlighted_items) return;
        d.status_hint = std::move(text);
        app.items.highlighted_items = std::move(highlight);
    } else {
        const auto* project = active_document(app);
        if (hit && hit->kind >= 0) {
            const model::DesignObject* object =
                hit->kind == static_cast<std::int32_t>(model::EntityKind::DesignObject) && project
                    ? model::find_design_object(project->design, model::ObjectId{hit->id})
                    : nullptr;
            const auto* line = object ? object->get_if<model::DesignPolyline>() : nullptr;
            if (line && line->closed && line->verts.size() >= 3) {
                const model::Layer* layer = model::find_design_layer(project->design, line->layer);
                text = fmt::format("Polyline | Layer: {} | {} vertices", layer ? layer->name : std::string("?"),
                                   line->verts.size());
                polyline = line->id;
            } else {
                text = "Not selectable | Choose a closed polyline";
            }
        }
        if (text == d.status_hint && polyline == app.tools.hovered_polyline) return;
        d.status_hint = std::move(text);
        app.tools.hovered_polyline = polyline;
    }
    refresh_selection_state(app);
    app.view.redraw_requested = true;
}

}  // namespace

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
    update_dialog_pick_hover(app);
    // Where no orbit starts (fly mode, the slice view) a press that moved 3 px still stops being a click.
    if (app.view.right_press_position && !app.view.right_press_dragged) {
        const double dx = at[0] - (*app.view.right_press_position)[0];
        const double dy = at[1] - (*app.view.right_press_position)[1];
        if (std::hypot(dx, dy) >= 3.0) app.view.right_press_dragged = true;
    }
}

void handle_viewport_key(App& app, const platform::window::WindowEvent::KeyboardInput& key) {
    using platform::window::KeyCode;
    if (!key.key.is_known() || key.state != platform::window::ElementState::Pressed) return;
    switch (key.key.code) {
        case KeyCode::Backquote: {
            // The working elevation from what lies under the cursor, to a tenth of a millimetre.
            const auto* renderer = app.view.renderer.get();
            if (!renderer) return;
            const auto pick = cursor_pick_of(*renderer, &app.items.scene_design, app.datasets.triangulations,
                                             &app.items.hidden_items, &app.items.locked_items, false);
            if (!pick) return;
            const PickHit hit = pick_at_cursor(*pick, 8.0);
            if (hit.kind < 0 || !std::isfinite(hit.point.z)) return;
            const double z = std::round(hit.point.z * 10000.0) / 10000.0;
            app.tools.working_elevation = z;
            app.view.redraw_requested = true;
            logging::log_in_activity({"Set Elevation", fmt::format("Z {:.4f}", z)},
                                     fmt::format("Set elevation from cursor hit to Z {:.4f}", z));
            return;
        }
        case KeyCode::Delete:
        case KeyCode::Backspace: {
            if (app.tools.text_edit) return;
            std::vector<model::ObjectId> ids;
            for (const auto& k : app.items.selection)
                if (k.kind == model::EntityKind::DesignObject) ids.push_back(model::ObjectId{k.id});
            if (ids.empty()) return;
            std::sort(ids.begin(), ids.end(), [](auto a, auto b) { return a.value < b.value; });
            app.dialogs.pending_selection_deletion = std::move(ids);
            app.view.redraw_requested = true;
            return;
        }
        case KeyCode::Enter:
        case KeyCode::NumpadEnter:
            if (app.tools.text_edit || app.dialogs.viewport_context_menu_open || app.dialogs.closed_polyline_pick) return;
            finish_polyline_placement(app);
            app.view.redraw_requested = true;
            return;
        case KeyCode::Escape: escape_cascade(app); return;
        default: return;
    }
}

void handle_preview_window_event(App& app, const platform::window::WindowEvent& event) {
    handle_top_down_preview_event(app, event);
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
