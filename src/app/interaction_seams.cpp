#include "app/interaction_seams.h"

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "common/number_text.h"
#include "app/commands/view/slice_view.h"
#include "app/cursor_picking.h"
#include "app/cursor_snapping.h"
#include "app/commands/design/geometry_tools.h"
#include "app/commands/design/move_tool.h"
#include "app/commands/design/selection.h"
#include "app/commands/design/tool_frame.h"
#include "app/spatial_tree.h"
#include "app/jobs/job_runner.h"
#include "app/preview_window.h"
#include "rendering/graphics/viewport_projection.h"
#include "app/frame_input_builder.h"
#include "rendering/graphics/top_down_preview.h"
#include "app/main_window.h"
#include "app/project_session.h"
#include "app/view_navigation.h"
#include "rendering/graphics/camera_navigation.h"
#include "rendering/graphics/fingerprints.h"
#include "app/selection_refresh.h"
#include "app/commands/dialogs/dialog_commands.h"
#include "logging/activity.h"
#include "model/design_database.h"
#include <fmt/format.h>

namespace vantric::app {

// A press while a dialog waits on the viewport goes to that dialog's input instead of the selection: the
// surface pick takes a loaded triangulation, the clip boundary pick a closed polyline of three or more
// vertices. Create Triangulation only anchors a box here: its release (`handle_selection_pointer`) tells a
// click from a box drag. Clicks on anything else change nothing. True when a dialog took the press.
bool dialog_pick_click(App& app) {
    auto& d = app.dialogs;
    const bool boundary_pick = d.clip_surface.open && d.closed_polyline_pick;
    if (!d.surface_pick && !boundary_pick && !d.create_triangulation.open) return false;
    if (!d.surface_pick && !boundary_pick) {
        app.tools.overlays.marquee_start = app.input.cursor_position;
        app.tools.overlays.marquee_current = app.input.cursor_position;
        return true;
    }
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
    if (!line || !line->closed || line->verts.size() < 3) return true;
    const model::Layer* layer = model::find_design_layer(project->design, line->layer);
    d.picked_boundary = id;
    d.boundary_label = fmt::format("Polyline on '{}'", layer ? layer->name : std::string("?"));
    d.closed_polyline_pick = false;
    d.status_hint.reset();
    app.tools.hovered_polyline = id;
    refresh_selection_state(app);
    app.view.redraw_requested = true;
    return true;
}

std::optional<PickHit> pick_scene_at_cursor(App& app, bool x_ray) {
    const auto* renderer = app.view.renderer.get();
    if (!renderer) return std::nullopt;
    auto pick = cursor_pick_of(*renderer, &app.items.scene_design, app.datasets.triangulations,
                               &app.items.hidden_items, &app.items.locked_items, x_ray);
    if (!pick) return std::nullopt;
    pick->drill_holes = app.datasets.drill_holes;
    return app::pick_scene_at_cursor(*renderer, *pick);
}

namespace {

// The tools that place or measure points, which the cursor modes snap for.
bool snapping_tool(ToolKind tool) {
    switch (tool) {
        case ToolKind::Point:
        case ToolKind::Line:
        case ToolKind::Polyline:
        case ToolKind::Circle:
        case ToolKind::Text:
        case ToolKind::MeasureDistance:
        case ToolKind::MeasureBatterAngle:
        case ToolKind::SliceLine: return true;
        default: return false;
    }
}

// Whether what the tools draw follows the pointer: rubber bands from placed, measured or slice-line points to
// the cursor, previews and hovers that move with it. The overlay is drawn again as the pointer moves then.
bool cursor_drawn_by_tool(const App& app) {
    const auto& tools = app.tools;
    const auto& relimit = tools.edit.relimit;
    switch (tools.active_tool) {
        case ToolKind::DeletePoints:
        case ToolKind::MeasureDistance:
        case ToolKind::MeasureBatterAngle:
        case ToolKind::Move:
        case ToolKind::Chamfer:
        case ToolKind::Bezier: return true;
        default: break;
    }
    return !tools.tool_picks.placement_points.empty() || tools.circle_radius_entry.has_value() ||
           tools.tool_picks.slice_line_start.has_value() || tools.edit.offset.preview_active ||
           relimit.waiting_for_source || relimit.waiting_for_target || relimit.choosing_side ||
           tools.move_tool.drag.has_value();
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

    const bool quiet = !app.input.last_wheel_time || now - *app.input.last_wheel_time >= std::chrono::milliseconds(250);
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
            // A drawn point-cloud point and a drawn block-model cell (translucent ones too) under the cursor
            // compete with the snapped point: the nearest along the cursor ray wins (the earlier on a tie).
            const auto ray = rendering::graphics::cursor_ray(camera);
            auto offer = [&](const model::Vec3& p) {
                auto along = [&](const model::Vec3& v) {
                    return (v.x - ray->origin.x) * ray->direction.x + (v.y - ray->origin.y) * ray->direction.y +
                           (v.z - ray->origin.z) * ray->direction.z;
                };
                if (!snapped || (ray && along(p) < along(*snapped))) snapped = p;
            };
            // The point clouds are searched on a worker; until its answer is in, they offer nothing.
            if (!app.tools.point_cloud_snap) app.tools.point_cloud_snap = std::make_shared<PointCloudSnapSearch>();
            const auto cloud = point_cloud_snap_at_cursor(*app.tools.point_cloud_snap, *renderer, query, kSnapRadiusPixels,
                                                          [](std::move_only_function<void()> job) {
                                                              jobs::submit_to_job_workers(std::move(job));
                                                          });
            if (cloud && *cloud) offer(model::Vec3{(*cloud)->point.x, (*cloud)->point.y, (*cloud)->point.z});
            if (const auto cell = pick_block_model_cell_at_cursor(*renderer, query)) offer(*cell);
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
    if (was_snapped != app.tools.cursor_snapped || app.tools.cursor_snapped || cursor_drawn_by_tool(app)) {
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

void receive_point_cloud_snap(App& app) {
    if (!app.tools.point_cloud_snap || !receive_point_cloud_snap(*app.tools.point_cloud_snap)) return;
    // Snapped again at once with the answer, without waiting for the poll's next tick.
    app.tools.hover_poll_time.reset();
    update_cursor_world(app);
}

void handle_pointer_motion(App& app, double x, double y) {
    const std::array<float, 2> at{static_cast<float>(x), static_cast<float>(y)};
    app.input.cursor_position = at;
    // The camera keeps the pointer relative to the viewport; a right drag orbits, and a right press that has
    // moved far enough becomes an orbit drag.
    if (app.view.renderer) {
        auto& camera = app.view.renderer->camera;
        const std::array<float, 2> in_viewport{at[0] - static_cast<float>(camera.viewport.x),
                                               at[1] - static_cast<float>(camera.viewport.y)};
        if (rendering::graphics::feed_cursor_moved(camera, in_viewport)) app.view.redraw_requested = true;
    }
    begin_orbit_drag(app);
    // A radius typed for the circle holds while the pointer stays near where typing began (8 pixels at the
    // window's scale); moving on means the pointer's radius is wanted.
    if (auto& entry = app.tools.circle_radius_entry; entry && entry->anchor) {
        const double scale = app.view.window ? app.view.window->scale_factor() : 1.0;
        const double reach = 8.0 * std::max(std::isfinite(scale) ? scale : 1.0, 1.0);
        if (std::hypot(at[0] - (*entry->anchor)[0], at[1] - (*entry->anchor)[1]) > reach) {
            entry->text.clear();
            entry->anchor.reset();
            entry->changed = true;
            if (app.view.renderer) app.view.renderer->scene_changed = true;
            app.view.redraw_requested = true;
        }
    }
    // The box selection's corner follows the pointer.
    if (app.tools.overlays.marquee_start) app.tools.overlays.marquee_current = at;
    update_cursor_world(app);
    update_drawing_drag(app);
    update_dialog_pick_hover(app);
    commands::design::edit_tool_pointer_motion(app);
    if (app.tools.active_tool == ToolKind::Move) move_tool_pointer_motion(app);
    const ToolKind tool = app.tools.active_tool;
    const auto& relimit = app.tools.edit.relimit;
    const bool object_hover = tool == ToolKind::DeletePoints || (tool == ToolKind::Move && !app.tools.move_tool.drag);
    const bool line_hover = tool == ToolKind::Explode ||
                            (tool == ToolKind::Relimit && (relimit.waiting_for_source || relimit.waiting_for_target));
    if (object_hover || line_hover) {
        // The hover picks over the whole scene: no more often than the snap poll rate (the snapping tools,
        // which share the clock, are not these).
        const auto now = std::chrono::steady_clock::now();
        const double rate = std::max<std::uint32_t>(app.settings.snap_poll_rate, 1);
        if (!app.tools.hover_poll_time || now - *app.tools.hover_poll_time >= std::chrono::duration<double>(1.0 / rate)) {
            app.tools.hover_poll_time = now;
            if (object_hover) {
                update_hover_object(app);
            } else {
                commands::design::edit_tool_hover(app);
            }
        }
    }
    // Where no orbit starts (fly mode, the slice view) a press that moved 3 px still stops being a click.
    if (app.input.right_press_position && !app.input.right_press_dragged) {
        const double dx = at[0] - (*app.input.right_press_position)[0];
        const double dy = at[1] - (*app.input.right_press_position)[1];
        if (std::hypot(dx, dy) >= 3.0) app.input.right_press_dragged = true;
    }
}

void handle_viewport_key(App& app, const platform::window::WindowEvent::KeyboardInput& key) {
    using platform::window::KeyCode;
    // The Enter that opened the finish prompt does not choose in it; once released, the next Enter does.
    if (key.state == platform::window::ElementState::Released && app.tools.tool_picks.finish_polyline_popup &&
        (key.key.code == KeyCode::Enter || key.key.code == KeyCode::NumpadEnter))
        app.tools.tool_picks.finish_enter_armed = true;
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
            // The style row's Z field shows the new drawing elevation too.
            app.tools.working_elevation = z;
            app.tools.last_elevation = z;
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
            handle_tool_enter(app);
            return;
        case KeyCode::Escape: handle_tool_escape(app); return;
        default: return;
    }
}

void handle_preview_window_event(App& app, const platform::window::WindowEvent& event) {
    handle_top_down_preview_event(app, event);
}

void needs_idle_redraw(App& app) {
    if (!app.view.renderer) return;
    if (rendering::graphics::needs_idle_redraw(*app.view.renderer, frame_inputs_of(app), camera_motion_active(app),
                                            std::chrono::steady_clock::now()))
        app.view.redraw_requested = true;
}

namespace {

// Digits with at most one "." and at least one digit, read as a finite f64; no exponent, words or spaces.
constexpr DecimalForms typed_decimal{.signs = DecimalForms::Signs::none,
                                     .exponent = false,
                                     .special_words = false,
                                     .out_of_range_rounds = false};

}  // namespace

std::optional<double> parse_positive_decimal(std::string_view text) {
    const auto value = parse_decimal_number(text, typed_decimal);
    if (!value || !(*value > 2.220446049250313e-16)) return std::nullopt;
    return value;
}

// A leading "-" and then the positive form's text.
std::optional<double> parse_signed_decimal(std::string_view text) {
    DecimalForms forms = typed_decimal;
    forms.signs = DecimalForms::Signs::minus;
    return parse_decimal_number(text, forms);
}

}  // namespace vantric::app
