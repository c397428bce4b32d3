/*
 * Turns clicks in the view into new points, texts, lines, polylines and circles, and collects the
 * points of the distance and batter angle measurements. Unfinished input waits in app.tools
 * between clicks, and positions come from click_point, which gives none while a snapping cursor
 * has no target. Lines, polylines and circles all end in add_polyline_to_active_layer, which
 * allocates the id and records the edit. A text enters the design unrecorded and is handed to the
 * text editor. finish_polyline_placement steps back or finishes the current shape, and
 * reset_placement_tool drops all pending input.
 */
#include "app/commands/design/placement.h"

#include <cmath>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/design/design_edits.h"
#include "app/commands/design/text_commands.h"
#include "app/interaction_seams.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "logging/activity.h"
#include "model/design_database.h"

namespace vantric::app {
namespace {

// The double precision machine epsilon, used below as the limit under which a radius or a squared
// length counts as zero.
constexpr double epsilon = 2.220446049250313e-16;

void request_redraw(App& app) { app.view.redraw_requested = true; }

// The cursor point a placement click uses: none without one, and in a snapping cursor mode none unless the
// last snap found a target.
std::optional<model::Vec3> click_point(const App& app) {
    if (!app.tools.cursor_world) return std::nullopt;
    if (app.tools.cursor_mode != CursorMode::Regular && !app.tools.cursor_snapped) return std::nullopt;
    return app.tools.cursor_world;
}

// A true result also means that click_point has a value, so callers dereference it without a check
// of their own.
bool placement_gate(const App& app) {
    return active_document(app) && !app.view.fly_mode_requested && click_point(app);
}

// Compares squared distances: 1e-16 is the square of 1e-8, so points up to 1e-8 apart count as the
// same. Height counts too, so two points above each other differ.
bool same_point(const model::Vec3& a, const model::Vec3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz <= 1e-16;
}

model::ObjectColor draw_colour(const App& app) { return model::ObjectColor::fixed(app.tools.draw_style.colour); }

std::vector<model::PolyVertex> straight_vertices(const std::vector<model::Vec3>& points) {
    std::vector<model::PolyVertex> vertices;
    vertices.reserve(points.size());
    for (const auto& p : points) vertices.push_back({p, 0.0});
    return vertices;
}

// Drawing on a hidden layer shows nothing of what was drawn: the console says where it went.
void note_hidden_layer(const App& app, model::LayerId id) {
    const auto* project = active_document(app);
    const model::Layer* layer = project ? model::find_design_layer(project->design, id) : nullptr;
    if (!layer || layer->visible) return;
    logging::log_user_message(logging::MessageLevel::Warning, drawing_log_target,
                              "The new object is on the hidden layer '{}': show the layer to see it", layer->name);
}

void close_finish_popup(App& app) {
    app.tools.tool_picks.finish_polyline_popup = false;
    app.tools.tool_picks.finish_popup_anchor.reset();
    app.tools.tool_picks.finish_enter_armed = false;
}

}  // namespace

// Adds the vertices as one polyline in the current draw style. Only a failed id is reported here;
// too few vertices, no project or a refused record just return false, so callers log success only
// on true.
bool add_polyline_to_active_layer(App& app, std::vector<model::PolyVertex> vertices, bool closed, model::LayerId layer) {
    auto* project = active_document(app);
    if (vertices.size() < 2 || !project) return false;
    auto id = model::allocate_object_id(project->design);
    if (!id) {
        logging::log_user_message(logging::MessageLevel::Warning, drawing_log_target, "Couldn't add the polyline: {}",
                                  id.error().chain());
        return false;
    }
    model::DesignObject::Polyline line;
    line.id = *id;
    line.layer = layer;
    line.verts = std::move(vertices);
    line.closed = closed;
    line.color = draw_colour(app);
    line.fill = app.tools.draw_style.fill;
    line.line_weight = app.tools.draw_style.line_weight;
    return record_design_edit(app, model::EditRecord::AddObject{model::DesignObject(std::move(line))});
}

void place_point(App& app) {
    if (!placement_gate(app)) return;
    const auto layer = active_layer_id(app);
    if (!layer) return;
    auto* project = active_document(app);
    auto id = model::allocate_object_id(project->design);
    if (!id) {
        logging::log_user_message(logging::MessageLevel::Warning, drawing_log_target, "Couldn't add the point: {}",
                                  id.error().chain());
        return;
    }
    const model::Vec3 p = *click_point(app);
    model::DesignObject::Point point{*id, *layer, p, draw_colour(app)};
    // The log entry and the layer note below are reached only once the point has been recorded.
    if (!record_design_edit(app, model::EditRecord::AddObject{model::DesignObject(point)})) return;
    refresh_selection_state(app);
    logging::log_in_activity({"Create Point", fmt::format("X {:.3f} · Y {:.3f} · Z {:.3f}", p.x, p.y, p.z)},
                             fmt::format("Placed point at {:.3f}, {:.3f}, {:.3f}", p.x, p.y, p.z));
    note_hidden_layer(app, *layer);
}

// The pick for an existing text comes before the click point is needed, so a text can be opened
// even while a snapping cursor has no target. That is why placement_gate is not used here.
void text_tool_click(App& app) {
    auto* project = active_document(app);
    if (!project || app.view.fly_mode_requested) return;
    if (app.view.renderer) {
        // A text under the cursor is opened for editing instead of placing another.
        if (const auto hit = pick_scene_at_cursor(app);
            hit && hit->kind == static_cast<std::int32_t>(model::EntityKind::DesignObject)) {
            const model::ObjectId id{hit->id};
            const auto* object = model::find_design_object(project->design, id);
            // A hit on any other kind of design object falls through, and a new text is placed
            // there.
            if (object && object->get_if<model::DesignObject::Text>()) {
                commands::design::begin_text_edit(app, id, false);
                request_redraw(app);
                return;
            }
        }
    }
    const auto at = click_point(app);
    const auto layer = active_layer_id(app);
    if (!at || !layer) return;
    auto id = model::allocate_object_id(project->design);
    if (!id) {
        logging::log_user_message(logging::MessageLevel::Warning, drawing_log_target, "Couldn't add the text: {}",
                                  id.error().chain());
        return;
    }
    // Sized to read at the current zoom: a twenty-fifth of the visible half-height.
    const double height = app.view.renderer ? 0.04 * app.view.renderer->camera.view_distance : 15.0;
    model::DesignObject::Text text{*id, *layer, *at, "Text", height, 0.0, draw_colour(app)};
    // The text goes in without an undo step: applying the edit records its placement and content together.
    model::upsert_design_object(project->design, model::DesignObject(std::move(text)));
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    refresh_selection_state(app);
    // The flag is true for a text that was just placed and false above for one that already
    // existed.
    commands::design::begin_text_edit(app, *id, true);
    note_hidden_layer(app, *layer);
    app.tools.active_tool = ToolKind::None;
    request_redraw(app);
}

// Serves both the line and the polyline tool. The line tool records a segment at every second
// point and carries on from there, while the polyline tool gathers points until the shape is
// closed or finished.
void line_click(App& app) {
    if (!placement_gate(app)) return;
    const auto layer = active_layer_id(app);
    if (!layer) return;
    auto& points = app.tools.tool_picks.placement_points;
    points.push_back(*click_point(app));
    request_redraw(app);
    if (app.tools.active_tool == ToolKind::Line) {
        if (points.size() >= 2 && add_polyline_to_active_layer(app, straight_vertices(points), false, *layer)) {
            logging::log_str_in_activity({"Create Line", fmt::format("{} vertices", points.size())},
                                         "Created line segment with 2 vertices");
            note_hidden_layer(app, *layer);
            // The next click draws the next segment on from the last point.
            points.erase(points.begin(), points.end() - 1);
        }
    } else if (points.size() >= 2 && same_point(points.back(), points.front())) {
        // Clicking the first point again closes the polyline. The commit removes the repeated
        // point itself.
        commit_closed_polyline(app);
        return;
    }
    refresh_selection_state(app);
}

// Also serves to discard: the points and the popup are cleared whether or not a polyline was
// added, so a single point simply disappears.
void commit_open_polyline(App& app) {
    if (app.tools.active_tool != ToolKind::Polyline) return;
    auto& points = app.tools.tool_picks.placement_points;
    const auto layer = active_layer_id(app);
    if (points.size() >= 2 && layer && add_polyline_to_active_layer(app, straight_vertices(points), false, *layer)) {
        logging::log_in_activity({"Create Line", fmt::format("{} vertices", points.size())},
                                 fmt::format("Created open polyline with {} vertices", points.size()));
        note_hidden_layer(app, *layer);
    }
    points.clear();
    close_finish_popup(app);
    refresh_selection_state(app);
    request_redraw(app);
}

void commit_closed_polyline(App& app) {
    if (app.tools.active_tool != ToolKind::Polyline) return;
    auto& points = app.tools.tool_picks.placement_points;
    // Clicks at A, B, C and A again leave A, B and C, because the closed flag already implies the
    // segment back to A.
    if (points.size() >= 2 && same_point(points.back(), points.front())) points.pop_back();
    // One or two points cannot enclose an area. Two become an open line, and a single one, such as
    // after clicking twice on the same spot, is dropped by the open commit.
    if (points.size() <= 2) {
        commit_open_polyline(app);
        return;
    }
    const auto layer = active_layer_id(app);
    if (!layer) return;
    const std::size_t count = points.size();
    // Unlike the open commit, a refusal here keeps the points and the popup.
    if (!add_polyline_to_active_layer(app, straight_vertices(points), true, *layer)) return;
    points.clear();
    close_finish_popup(app);
    refresh_selection_state(app);
    request_redraw(app);
    logging::log_in_activity({"Create Polyline", fmt::format("{} vertices", count)},
                             fmt::format("Created closed polyline with {} vertices", count));
    note_hidden_layer(app, *layer);
}

// Works in steps: with input pending it clears, commits or asks, and only with nothing pending
// does it leave the tool. Segments the line tool has already recorded are not affected.
void finish_polyline_placement(App& app) {
    auto& t = app.tools;
    auto& points = t.tool_picks.placement_points;
    switch (t.active_tool) {
        case ToolKind::Line:
            if (points.empty()) {
                t.active_tool = ToolKind::None;
            } else {
                points.clear();
            }
            break;
        case ToolKind::Polyline:
            if (points.empty()) {
                t.active_tool = ToolKind::None;
            } else if (points.size() == 1) {
                points.clear();
                close_finish_popup(app);
            } else if (points.size() == 2) {
                // Two points can only make an open line, so there is nothing to ask.
                commit_open_polyline(app);
            } else {
                // From three points on the shape may be open or closed, so the popup asks and the
                // points stay until a commit.
                t.tool_picks.finish_polyline_popup = true;
                t.tool_picks.finish_enter_armed = false;
                t.tool_picks.finish_popup_anchor = app.input.cursor_position;
            }
            break;
        case ToolKind::Circle:
            // Tested before the reset below, because afterwards the entry is always empty. The
            // first call drops the chosen centre and the next one leaves the tool.
            if (!t.circle_radius_entry) t.active_tool = ToolKind::None;
            t.circle_radius_entry.reset();
            break;
        default: return;
    }
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    request_redraw(app);
}

// The first click sets the centre and the second gives the radius. A click replaces any radius
// being typed, so the text is cleared even if the click turns out too close to the centre.
void circle_click(App& app) {
    if (!placement_gate(app)) return;
    auto& t = app.tools;
    const model::Vec3 p = *click_point(app);
    if (!t.circle_radius_entry) {
        CircleRadiusEntry entry;
        entry.centre = p;
        entry.changed = true;
        t.circle_radius_entry = std::move(entry);
        request_redraw(app);
        return;
    }
    t.circle_radius_entry->text.clear();
    t.circle_radius_entry->anchor.reset();
    const auto& c = t.circle_radius_entry->centre;
    // Measured in plan only, so a height difference does not lengthen the radius. A second click
    // on the centre gives 0, commits nothing and keeps the centre.
    const double radius = std::hypot(p.x - c.x, p.y - c.y);
    if (std::isfinite(radius) && radius > epsilon) {
        commit_circle(app, radius);
        return;
    }
    request_redraw(app);
}

// Clicked and typed radii both end here, so the tool, the centre and the radius are checked again.
// After success the tool stays active for another circle; after a refusal the centre is kept.
void commit_circle(App& app, double radius) {
    auto& t = app.tools;
    if (t.active_tool != ToolKind::Circle || !active_document(app) || app.view.fly_mode_requested ||
        !t.circle_radius_entry)
        return;
    const model::Vec3 c = t.circle_radius_entry->centre;
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return;
    if (!std::isfinite(radius) || radius <= epsilon) return;
    // The first vertex lies towards the cursor, or along +X when the cursor is missing or on the
    // centre. With centre 0, 0, cursor 3, 4 and radius 10, the scale is 10 / 5 = 2 and the offset
    // 6, 8.
    double ox = radius, oy = 0.0;
    if (t.cursor_world) {
        const double dx = t.cursor_world->x - c.x, dy = t.cursor_world->y - c.y;
        const double length_squared = dx * dx + dy * dy;
        if (std::isfinite(dx) && std::isfinite(dy) && length_squared > epsilon) {
            const double scale = radius / std::sqrt(length_squared);
            ox = dx * scale;
            oy = dy * scale;
        }
    }
    const auto layer = active_layer_id(app);
    if (!layer) return;
    // Two opposite vertices make the circle: the 1.0 on each bends its segment into a half circle,
    // and closing the polyline supplies the second half. Both take the centre's height.
    std::vector<model::PolyVertex> vertices{{{c.x + ox, c.y + oy, c.z}, 1.0}, {{c.x - ox, c.y - oy, c.z}, 1.0}};
    if (!add_polyline_to_active_layer(app, std::move(vertices), true, *layer)) return;
    t.circle_radius_entry.reset();
    refresh_selection_state(app);
    request_redraw(app);
    logging::log_in_activity({"Create Circle", fmt::format("Radius {:.3f} m", radius)},
                             fmt::format("Created circle with radius {:.3f} m", radius));
    note_hidden_layer(app, *layer);
}

void commit_circle_typed_radius(App& app) {
    if (!app.tools.circle_radius_entry) return;
    // Text that does not parse as a positive number leaves the entry open for correction.
    if (const auto radius = parse_positive_decimal(app.tools.circle_radius_entry->text)) commit_circle(app, *radius);
    request_redraw(app);
}

void pick_distance_point(App& app) {
    const auto p = click_point(app);
    if (!p) return;
    auto& points = app.tools.tool_picks.distance_points;
    // With no first point or a complete pair, the click starts a new measurement; otherwise it
    // completes the pair. A third click therefore replaces both earlier points.
    if (!points[0] || points[1]) {
        points = {p, std::nullopt};
    } else {
        points[1] = p;
    }
    request_redraw(app);
}

void pick_batter_angle_point(App& app) {
    const auto p = click_point(app);
    if (!p) return;
    auto& points = app.tools.tool_picks.batter_angle_points;
    // Three points make a full measurement, so a fourth click starts the next one.
    if (points.size() > 2) points.clear();
    points.push_back(*p);
    request_redraw(app);
}

// Gives the steepness from the line through p0 and p1 to p2, between 0 and 90 degrees. With p0 at
// 0, 0, 0, p1 at 10, 0, 0 and p2 at 5, 3, 3, the foot is 5, 0, 0, run and rise are both 3, and the
// angle is 45.
std::optional<double> batter_angle_degrees(const model::Vec3& p0, const model::Vec3& p1, const model::Vec3& p2) {
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    const double l2 = dx * dx + dy * dy;
    // Points less than about 1e-6 apart in plan give no direction to measure across. The negated
    // test also rejects NaN, which a plain less-than test would let through.
    if (!(l2 > 1e-12)) return std::nullopt;
    const double t = ((p2.x - p0.x) * dx + (p2.y - p0.y) * dy) / l2;
    // The foot of the perpendicular in plan, with its height interpolated along the line. The
    // parameter is not clamped, so the foot may lie beyond p0 or p1.
    const double fx = p0.x + t * dx, fy = p0.y + t * dy, fz = p0.z + t * (p1.z - p0.z);
    const double h = std::hypot(p2.x - fx, p2.y - fy);
    const double v = std::abs(p2.z - fz);
    // A p2 on the line itself has no angle. One directly above or below the line passes and gives
    // 90.
    if (h <= 1e-9 && v <= 1e-9) return std::nullopt;
    return std::atan2(v, h) * 57.29577951308232;
}

// Drops the pending input of every placement and measuring tool, whichever is active, and leaves
// the tool. Objects already recorded stay in the design.
void reset_placement_tool(App& app) {
    auto& t = app.tools;
    t.tool_picks.placement_points.clear();
    t.circle_radius_entry.reset();
    t.tool_picks.distance_points = {};
    t.tool_picks.batter_angle_points.clear();
    close_finish_popup(app);
    t.active_tool = ToolKind::None;
    refresh_selection_state(app);
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    request_redraw(app);
}

}  // namespace vantric::app
