// The editing tools' share of the viewport's input: left presses, Enter and Escape, pointer motion.
#include <algorithm>

#include "app/commands/design/edit_tool_support.h"
#include "app/commands/design/geometry_tools.h"
#include "app/commands/design/tool_handles.h"
#include "app/frame_loop.h"
#include "app/interaction_seams.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "rendering/graphics/viewport_projection.h"

namespace vantric::app::commands::design {

namespace {

// Radius of the vertex picks for split, Bezier and chamfer. The comparison is strict, so a vertex
// 19.9 pixels away can be taken and one at exactly 20 cannot.
constexpr double vertex_pick_pixels = 20.0;

// None stands both for empty space and for a hit of another entity kind, whose id must not be read
// as a design object's. The result can be a design object that is not a polyline, so its use as
// one needs a further check.
std::optional<model::ObjectId> design_object_under_cursor(App& app) {
    const auto hit = pick_scene_at_cursor(app);
    if (!hit || hit->kind != static_cast<std::int32_t>(model::EntityKind::DesignObject)) return std::nullopt;
    return model::ObjectId{hit->id};
}

// cursor_position is tested only for presence. The coordinates come from the camera's cursor, the
// same ones vertex_near_pointer measures projected vertices against.
std::optional<model::Vec2> pointer(const App& app) {
    if (!app.view.renderer || !app.input.cursor_position) return std::nullopt;
    const auto& c = app.view.renderer->camera.cursor;
    return model::Vec2{c[0], c[1]};
}

std::optional<std::size_t> bezier_handle_under_pointer(const App& app) {
    const auto p = pointer(app);
    return p ? pick_bezier_handle(app, p->x, p->y) : std::nullopt;
}

void chamfer_press(App& app) {
    // An existing handle gets the press first, so grabbing one that lies close to a vertex does
    // not pick a new corner.
    if (chamfer_press_handle(app)) return;
    // A vertex of any polyline under the pointer, nearest first.
    const auto picked = design_object_under_cursor(app);
    if (!picked) return;
    if (const auto vertex = vertex_near_pointer(app, *picked, vertex_pick_pixels)) chamfer_pick_corner(app, *picked, *vertex);
}

// The crossing a click would take while one is being chosen: the one nearest the pointer on screen.
std::optional<std::size_t> relimit_candidate_under_pointer(const App& app) {
    const auto& relimit = app.tools.edit.relimit;
    if (!relimit.choosing_side || !relimit.source) return std::nullopt;
    const auto* line = support::active_polyline(app, *relimit.source);
    const auto p = pointer(app);
    if (!line || line->verts.size() < 2 || !p) return std::nullopt;
    // The crossing search receives the projection as a callable, which lets it compare candidates
    // on screen without holding the camera. The result is optional because a point may have no
    // place on screen.
    auto project = [&](const model::Vec3& q) { return project_to_screen(app, q); };
    return model::relimit_terminal_crossing(relimit.candidates, line->verts.front().pos, line->verts.back().pos, project, *p);
}

// Follows the end that a click would move; true when it changed.
bool relimit_hover_end(App& app) {
    auto& relimit = app.tools.edit.relimit;
    const auto candidate = relimit_candidate_under_pointer(app);
    // Without a candidate the last hovered one is kept rather than cleared, and meeting the same
    // one again reports no change, which spares a redraw.
    if (!candidate || candidate == relimit.hovered_candidate) return false;
    relimit.hovered_candidate = candidate;
    // The index was found in this same candidates list within this call, so it is in range here.
    relimit.hovered_at_end = relimit.candidates[*candidate].at_end;
    return true;
}

}  // namespace

// A press with one of the tools below counts as handled even when nothing was picked, so a miss
// does not fall through to the caller's other handling.
bool edit_tool_left_press(App& app) {
    auto& edit = app.tools.edit;
    switch (app.tools.active_tool) {
        // An empty pick is passed on as well, so fuse_click also hears of clicks on nothing.
        case ToolKind::Fuse: fuse_click(app, design_object_under_cursor(app)); return true;
        case ToolKind::Split: {
            // The first press chooses the polyline and later presses choose vertices. Vertices are
            // measured on the chosen source alone, so another line crossing it under the pointer
            // does not interfere.
            const auto source = app.tools.tool_picks.split_source;
            if (!source) {
                if (const auto picked = design_object_under_cursor(app)) split_pick_source(app, *picked);
            } else if (const auto vertex = vertex_near_pointer(app, *source, vertex_pick_pixels)) {
                split_pick_vertex(app, *vertex);
            }
            return true;
        }
        case ToolKind::Bezier: {
            // The order decides what a press means: a handle under the pointer starts a drag,
            // otherwise a missing source is picked, otherwise a vertex of that source. Testing
            // vertices first would make a handle lying on one impossible to grab.
            if (const auto handle = bezier_handle_under_pointer(app)) {
                edit.bezier.dragged_handle = handle;
            } else if (!edit.bezier.source) {
                if (const auto picked = design_object_under_cursor(app)) bezier_pick_source(app, *picked);
            } else if (const auto vertex = vertex_near_pointer(app, *edit.bezier.source, vertex_pick_pixels)) {
                bezier_pick_vertex(app, *vertex);
            }
            return true;
        }
        case ToolKind::Offset:
            // An active preview makes the press a commit. With sources chosen but no preview
            // running, the press is consumed without effect.
            if (edit.offset.preview_active) {
                commit_offset(app);
            } else if (!edit.offset.sources_chosen) {
                if (const auto picked = design_object_under_cursor(app)) offset_pick_source(app, *picked);
            }
            return true;
        case ToolKind::Chamfer: chamfer_press(app); return true;
        case ToolKind::Explode:
            if (const auto picked = design_object_under_cursor(app)) explode_polyline(app, *picked);
            return true;
        case ToolKind::Relimit: {
            auto& relimit = edit.relimit;
            // One of three stages takes the press: source, then crossing, then target. While a
            // side is being chosen, a press that finds no crossing changes nothing, whereas the
            // target stage is told about an empty pick too.
            if (relimit.waiting_for_source) {
                if (const auto picked = design_object_under_cursor(app)) relimit_pick_source(app, *picked);
            } else if (relimit.choosing_side && relimit.source) {
                if (const auto chosen = relimit_candidate_under_pointer(app)) relimit_choose_candidate(app, *chosen);
            } else {
                relimit_pick_target(app, design_object_under_cursor(app));
            }
            return true;
        }
        case ToolKind::BatterBerm:
            if (!edit.batter_berm.source)
                if (const auto picked = design_object_under_cursor(app)) batter_berm_pick_source(app, *picked);
            return true;
        default: return false;
    }
}

// Enter is looked at first, so with both flags set Escape is ignored. The comma expressions run a
// reset or commit and then yield true.
bool edit_tool_key(App& app, bool enter, bool escape) {
    auto& edit = app.tools.edit;
    const ToolKind tool = app.tools.active_tool;
    if (enter) {
        if (edit.offset.preview_active) return commit_offset(app), true;
        if (tool == ToolKind::Bezier) return commit_bezier_span(app), true;
        if (tool == ToolKind::Drape) return drape_selection_to_topology(app), true;
        return false;
    }
    if (!escape) return false;
    // Offset and relimit are recognised by their own state rather than by the active tool, so
    // Escape still resets them when active_tool names something else. These tests must stay ahead
    // of the switch on the tool.
    if (edit.offset.sources_chosen || edit.offset.preview_active) return reset_offset_tool(app), true;
    if (edit.relimit.active || edit.relimit.waiting_for_source || edit.relimit.waiting_for_target ||
        edit.relimit.choosing_side)
        return reset_relimit_tool(app), true;
    if (tool == ToolKind::BatterBerm || edit.batter_berm.source) return reset_batter_berm_tool(app), true;
    switch (tool) {
        case ToolKind::Bezier: reset_bezier_tool(app); return true;
        case ToolKind::Fuse:
            app::reset_fuse_tool(app);
            refresh_selection_state(app);
            app.tools.active_tool = ToolKind::None;
            return true;
        case ToolKind::Split:
            reset_split_tool(app);
            app.tools.active_tool = ToolKind::None;
            return true;
        case ToolKind::Chamfer: cancel_chamfer(app); return true;
        case ToolKind::Drape: reset_drape_tool(app); return true;
        case ToolKind::Explode:
            // The hovered line is cleared before the refresh below, so the refreshed state no
            // longer counts it as hovered.
            app.tools.hovered_polyline.reset();
            app.tools.active_tool = ToolKind::None;
            refresh_selection_state(app);
            return true;
        default: return false;
    }
}

void edit_tool_pointer_motion(App& app) {
    auto& edit = app.tools.edit;
    // Called on each motion whatever the active tool is, so it has to cope with no offset being in
    // progress.
    update_offset_preview(app);
    if (edit.bezier.dragged_handle && app.view.renderer) {
        // The working elevation fixes the height that a flat pointer position lacks. When no world
        // point results, the handle keeps its last position.
        const auto p = rendering::graphics::cursor_world_position(app.view.renderer->camera, app.tools.working_elevation);
        if (p) {
            edit.bezier.control_points[*edit.bezier.dragged_handle] = {p->x, p->y, p->z};
            app.view.redraw_requested = true;
        }
    }
    // Runs after the drag step, so the hover test sees the control point where it has just been
    // moved.
    if (app.tools.active_tool == ToolKind::Bezier) {
        const auto hovered = bezier_handle_under_pointer(app);
        if (hovered != edit.bezier.hovered_handle) {
            edit.bezier.hovered_handle = hovered;
            app.view.redraw_requested = true;
        }
    }
    // The short circuit matters: chamfer_pointer_motion runs only while its tool is active, and
    // its result decides whether to redraw.
    if (app.tools.active_tool == ToolKind::Chamfer && chamfer_pointer_motion(app)) app.view.redraw_requested = true;
    if (app.tools.active_tool == ToolKind::Relimit && relimit_hover_end(app)) app.view.redraw_requested = true;
}

void edit_tool_hover(App& app) {
    const auto& relimit = app.tools.edit.relimit;
    // Only the source and target picks light a line here; the choice of a crossing is followed by
    // relimit_hover_end on pointer motion.
    const bool relimit_picking = relimit.waiting_for_source || relimit.waiting_for_target;
    if (app.tools.active_tool != ToolKind::Explode && !(app.tools.active_tool == ToolKind::Relimit && relimit_picking))
        return;
    // Explode lights any polyline of the active project; relimit an open polyline as its source, then a
    // polyline of two vertices or more other than the source as its target.
    std::optional<model::ObjectId> hovered;
    if (const auto picked = design_object_under_cursor(app)) {
        const auto* line = support::active_polyline(app, *picked);
        if (app.tools.active_tool == ToolKind::Explode) {
            if (line) hovered = picked;
        } else if (relimit.waiting_for_source) {
            // A closed polyline has no free end to move, so it is not lit as a source.
            if (line && !line->closed) hovered = picked;
        } else if (line && line->verts.size() >= 2 && picked != relimit.source) {
            hovered = picked;
        }
    }
    // Compared as optionals, so leaving a line also counts as a change and puts its light out,
    // while a poll over the same line skips the refresh and redraw.
    if (hovered != app.tools.hovered_polyline) {
        app.tools.hovered_polyline = hovered;
        refresh_selection_state(app);
        app.view.redraw_requested = true;
    }
}

void edit_tool_left_release(App& app) {
    auto& edit = app.tools.edit;
    // Read before the two drag states are cleared below; afterwards the test would always fail and
    // the end of a drag would not be redrawn.
    if (edit.bezier.dragged_handle || edit.chamfer.dragging) app.view.redraw_requested = true;
    edit.bezier.dragged_handle.reset();
    edit.chamfer.dragging = false;
}

}  // namespace vantric::app::commands::design
