/*
 * Routes presses, right clicks, Enter and Escape in the viewport to the active tool, and switches
 * or resets tools. The shared state is app.tools, with active_tool naming the tool and separate
 * fields holding its picks and progress, so many checks ask the progress fields as well as the
 * name. Reset and Escape both go through end_tool_in_progress, and their early returns make the
 * order of the checks decide what one key press ends. Pending picks, text edits, dialogs, the
 * slice view and fly mode are tested ahead of the tools where they take precedence.
 */
#include "app/commands/design/tool_frame.h"

#include "app/app_state.h"
#include "app/commands/design/geometry_tools.h"
#include "app/commands/design/move_tool.h"
#include "app/commands/design/placement.h"
#include "app/commands/design/selection.h"
#include "app/commands/design/text_commands.h"
#include "app/commands/view/slice_view.h"
#include "app/commands/view/view_commands.h"
#include "app/frame_loop.h"
#include "app/interaction_seams.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "logging/activity.h"

namespace vantric::app {
namespace {

namespace design = commands::design;

// Asks the offset's own state, not active_tool: the tool can be active with neither flag set, and
// then there is nothing to end.
bool offset_in_progress(const App& app) {
    const auto& offset = app.tools.edit.offset;
    return offset.sources_chosen || offset.preview_active;
}

bool relimit_in_progress(const App& app) {
    const auto& r = app.tools.edit.relimit;
    return r.active || r.waiting_for_source || r.waiting_for_target || r.choosing_side;
}

bool batter_berm_in_progress(const App& app) { return app.tools.edit.batter_berm.source.has_value(); }

// The renderer may not exist yet, so only the scene flag depends on it; the redraw is requested
// either way.
void redraw_tool_frame(App& app) {
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    app.view.redraw_requested = true;
}

// These two tools are the ones that keep working in the slice view; select_tool and
// tool_accepts_clicks both rely on this test.
bool measuring(ToolKind tool) { return tool == ToolKind::MeasureDistance || tool == ToolKind::MeasureBatterAngle; }

// The state of the tool being left, as switching tools resets it; the tools not named keep theirs.
void reset_tool_being_left(App& app, ToolKind tool) {
    // Clears only the tool's own state; select_tool stores the new active_tool afterwards.
    switch (tool) {
        case ToolKind::Offset:
            design::reset_offset_tool(app);
            refresh_selection_state(app);
            break;
        case ToolKind::Drape:
            design::reset_drape_tool(app);
            break;
        case ToolKind::Relimit: design::reset_relimit_tool(app); break;
        case ToolKind::Split:
            design::reset_split_tool(app);
            redraw_tool_frame(app);
            break;
        case ToolKind::Chamfer:
            design::cancel_chamfer(app);
            redraw_tool_frame(app);
            break;
        case ToolKind::BatterBerm: design::reset_batter_berm_tool(app); break;
        case ToolKind::Bezier:
            design::reset_bezier_tool(app);
            redraw_tool_frame(app);
            break;
        default: break;
    }
}

// A dialog waiting for a boundary polyline picked in the viewport gives up its pick.
bool cancel_boundary_pick(App& app) {
    // True tells the caller to stop there, so one Escape or reset gives up the pick and leaves the
    // active tool alone.
    if (!app.dialogs.closed_polyline_pick) return false;
    app.dialogs.closed_polyline_pick = false;
    app.dialogs.status_hint.reset();
    refresh_selection_state(app);
    return true;
}

// The part of a reset that names the active tool: the move tool cancels its move, the pick tools drop their
// picks; true when it applied.
bool reset_by_tool(App& app) {
    switch (app.tools.active_tool) {
        case ToolKind::Explode:
            app.tools.hovered_polyline.reset();
            app.tools.active_tool = ToolKind::None;
            refresh_selection_state(app);
            return true;
        case ToolKind::Fuse:
            reset_fuse_tool(app);
            app.tools.active_tool = ToolKind::None;
            return true;
        case ToolKind::Move:
            // The drag and the highlighted handles are dropped along with the move, so none of
            // them outlives the tool.
            app.tools.move_tool.drag.reset();
            app.tools.move_tool.highlighted_axis.reset();
            app.tools.move_tool.highlighted_plane.reset();
            cancel_move(app);
            app.tools.active_tool = ToolKind::None;
            return true;
        // Split, Chamfer and Bezier leave the switch to share the exit below, which clears the
        // tool and redraws; the cases above return by themselves.
        case ToolKind::Split: design::reset_split_tool(app); break;
        case ToolKind::Chamfer: design::cancel_chamfer(app); break;
        case ToolKind::Bezier: design::reset_bezier_tool(app); break;
        default: return false;
    }
    app.tools.active_tool = ToolKind::None;
    redraw_tool_frame(app);
    return true;
}

// What a reset and Escape share: an offset, relimit or batter-berm in progress ends, or the active tool's own
// reset runs; a reset also leaves the offset tool. True when one applied.
bool end_tool_in_progress(App& app, bool leave_offset) {
    // Escape passes false and only resets the offset here, while a reset passes true and also
    // clears the active tool.
    if (offset_in_progress(app)) {
        design::reset_offset_tool(app);
        if (leave_offset) {
            app.tools.active_tool = ToolKind::None;
            refresh_selection_state(app);
        }
        return true;
    }
    if (relimit_in_progress(app)) {
        design::reset_relimit_tool(app);
        return true;
    }
    if (reset_by_tool(app)) return true;
    // Applies with the tool merely active, even before a source is chosen, unlike offset and
    // relimit, which need something in progress.
    if (app.tools.active_tool == ToolKind::BatterBerm || batter_berm_in_progress(app)) {
        design::reset_batter_berm_tool(app);
        return true;
    }
    return false;
}

}  // namespace

// Flying refuses clicks for every tool; the slice view lets only the measuring tools through.
bool tool_accepts_clicks(const App& app) {
    if (app.view.fly_mode_requested) return false;
    return measuring(app.tools.active_tool) || !app.view.slice_view_active;
}

bool dialog_or_modal_open(const App& app) {
    // The settings are a tab of the properties panel, not a dialog: their edit copy exists once the tab has been
    // drawn and stays, and their fields take the keyboard through the toolkit only while one has the focus.
    const auto& d = app.dialogs;
    // While one of these is open, Escape and Enter do not reach the active tool, so a new dialog
    // has to be added to this list to get the same treatment. The boundary pick and the context
    // menu are left out because the key handlers test them separately.
    return d.drill_hole_display_dataset.has_value() || d.create_triangulation.open || d.terrain_tin.open ||
           d.clip_surface.open || d.slice_by_z.open || d.trim_to_topology.open || d.cut_pit_shell.open ||
           d.merge_shell.open || d.contours.open || d.ore_triangulation.open || d.kriging.open ||
           d.drawing_dialog.has_value() || d.pending_layer_deletion ||
           d.pending_item_deletion || d.rename_dialog || d.axis_value_dialog || d.move_to_layer_dialog ||
           d.insert_at_elevation_dialog || d.about_dialog_open || d.close_confirmation_open ||
           d.pending_selection_deletion || d.pending_project_discard || d.pending_layer_discard ||
           d.exit_confirmation_open || d.replace_dialog_open || d.omf_rewrite_dialog_open || d.triangulation_failure ||
           d.import_dialog_open || d.export_dialog_open || d.show_create_layer_panel ||
           d.vertical_exaggeration_panel_open;
}

void select_tool(App& app, ToolKind tool) {
    if (app.tools.text_edit) return;
    if (!tool_kind_from_byte(static_cast<std::uint8_t>(tool))) return;
    // None skips these checks, so a tool can still be put down while flying or in the slice view.
    if (tool != ToolKind::None) {
        if (app.view.fly_mode_requested) return;
        if (app.view.slice_view_active && !measuring(tool)) return;
    }
    auto& t = app.tools;
    // Choosing the active tool again switches it off: Split chosen while Split is active is reset
    // and leaves None.
    if (tool == t.active_tool) {
        reset_tool_being_left(app, t.active_tool);
        t.active_tool = ToolKind::None;
    } else {
        // active_tool must still name the old tool here, or the wrong state would be reset.
        reset_tool_being_left(app, t.active_tool);
        t.active_tool = tool;
        // The drape tool always starts from an empty selection.
        if (tool == ToolKind::Drape) design::clear_drape_state(app);
    }
    // A radius entry belongs to the circle tool alone and goes whenever another tool, or none, is
    // active.
    if (t.active_tool != ToolKind::Circle && t.circle_radius_entry) {
        t.circle_radius_entry.reset();
        redraw_tool_frame(app);
    }
    if (t.active_tool != ToolKind::None) app.dialogs.show_create_layer_panel = false;
    // Tests the requested tool, not the active one, so choosing MeasureDistance a second time
    // switches it off and clears its points too.
    if (measuring(tool)) {
        t.tool_picks.distance_points = {};
        t.tool_picks.batter_angle_points.clear();
    }
}

void reset_active_tool(App& app) {
    auto& t = app.tools;
    if (t.text_edit) return;
    if (cancel_boundary_pick(app)) return;
    if (t.active_tool == ToolKind::Drape) {
        design::reset_drape_tool(app);
        t.active_tool = ToolKind::None;
        return;
    }
    // Runs before the switch below, which then handles only tools with no reset of their own in
    // there. An offset tool with nothing in progress falls through to the default case.
    if (end_tool_in_progress(app, true)) return;
    switch (t.active_tool) {
        case ToolKind::Circle: t.circle_radius_entry.reset(); break;
        case ToolKind::SliceLine: t.tool_picks.slice_line_start.reset(); break;
        case ToolKind::MeasureBatterAngle: t.tool_picks.batter_angle_points.clear(); break;
        default:
            // With points already placed the placement reset takes over; without any, the tool is
            // simply put down.
            if (!t.tool_picks.placement_points.empty()) {
                reset_placement_tool(app);
            } else {
                t.active_tool = ToolKind::None;
            }
            return;
    }
    t.active_tool = ToolKind::None;
    redraw_tool_frame(app);
}

void handle_tool_escape(App& app) {
    auto& d = app.dialogs;
    auto& t = app.tools;
    // Requested up front so that each early return below is covered.
    app.view.redraw_requested = true;
    // One press ends one thing, the first that applies: with the context menu open over the slice
    // view, the first Escape closes the menu and the second leaves the view.
    if (d.viewport_context_menu_open) {
        d.viewport_context_menu_open = false;
        return;
    }
    if (t.text_edit) {
        cancel_text_edit(app);
        return;
    }
    if (cancel_boundary_pick(app)) return;
    // Comes after the boundary pick, because a dialog waiting for one may itself count as open,
    // and this return would then keep Escape from ending the pick.
    if (dialog_or_modal_open(app)) return;
    if (app.view.slice_view_active) {
        commands::view::set_slice_view(app, false);  // puts back the camera the view saved
        return;
    }
    // Flying holds the pointer; Escape lets it go, as it leaves the slice view. No tool runs while flying.
    if (app.view.fly_mode_requested) {
        commands::view::set_fly_mode(app, false);
        logging::log_in_activity({"Fly Mode", "Disabled"}, "Left fly mode");
        return;
    }
    switch (t.active_tool) {
        case ToolKind::Drape:
            design::reset_drape_tool(app);
            t.active_tool = ToolKind::None;
            return;
        case ToolKind::SliceLine:
            t.tool_picks.slice_line_start.reset();
            t.active_tool = ToolKind::None;
            return;
        default: break;
    }
    // False keeps the offset tool from being put down here, so Escape ends the running offset and
    // a reset goes further.
    if (end_tool_in_progress(app, false)) return;
    if (t.active_tool == ToolKind::Circle) {
        // Escape steps back one stage: the typed text, then the centre, then the tool.
        if (!t.circle_radius_entry) {
            t.active_tool = ToolKind::None;
        } else if (!t.circle_radius_entry->text.empty()) {
            // With "12" typed, the first Escape empties the text and drops the anchor, the second
            // removes the entry and the third leaves the tool.
            t.circle_radius_entry->text.clear();
            t.circle_radius_entry->anchor.reset();
            t.circle_radius_entry->changed = true;
        } else {
            t.circle_radius_entry.reset();
        }
        redraw_tool_frame(app);
        return;
    }
    if (t.active_tool == ToolKind::None && t.tool_picks.placement_points.empty()) return;
    reset_placement_tool(app);
}

void handle_tool_enter(App& app) {
    auto& t = app.tools;
    if (t.text_edit) return;
    // A pending pick or an open context menu lifts the block below, so Enter still reaches the
    // active tool although a dialog is open.
    const bool pick_pending = app.dialogs.closed_polyline_pick || app.dialogs.viewport_context_menu_open;
    // While the finish prompt is open its panel takes Enter (armed once released); here it only redraws.
    if (!pick_pending && (t.tool_picks.finish_polyline_popup || dialog_or_modal_open(app))) {
        app.view.redraw_requested = true;
        return;
    }
    switch (t.active_tool) {
        case ToolKind::Move:
            // Enter commits the typed translation and then puts the tool down, whereas Escape and
            // reset cancel the move.
            commit_move(app, t.move_tool.typed_translation);
            t.active_tool = ToolKind::None;
            break;
        case ToolKind::Offset:
            // Only a running preview has a distance and a side; while the panel waits for them, Enter is its.
            if (t.edit.offset.preview_active) design::commit_offset(app);
            break;
        case ToolKind::Drape: design::drape_selection_to_topology(app); break;
        case ToolKind::Bezier: design::commit_bezier_span(app); break;
        case ToolKind::Circle:
            // Enter with a circle centre placed is the typed radius's.
            if (t.circle_radius_entry) {
                commit_circle_typed_radius(app);
            } else {
                finish_polyline_placement(app);
            }
            break;
        // Tools without a case of their own end up here, None included, so the finish call also
        // runs when no tool is active.
        default: finish_polyline_placement(app); break;
    }
    app.view.redraw_requested = true;
}

void handle_left_press(App& app) {
    // A boundary pick bypasses the tool check, so the polyline can be picked even in the slice
    // view, where most tools refuse clicks.
    if (!app.dialogs.closed_polyline_pick && !tool_accepts_clicks(app)) return;
    app.dialogs.viewport_context_menu_open = false;
    // A dialog's own pick has first claim; when it takes the press, neither the boundary pick nor
    // the active tool sees it.
    if (dialog_pick_click(app)) return;
    if (app.dialogs.closed_polyline_pick) {
        selection_click(app);
        return;
    }
    auto& t = app.tools;
    switch (t.active_tool) {
        case ToolKind::None:
        case ToolKind::Drape: selection_click(app); break;
        case ToolKind::Point: place_point(app); break;
        case ToolKind::Line:
        case ToolKind::Polyline:
            // While the finish prompt is open, a press adds no further point.
            if (!t.tool_picks.finish_polyline_popup) line_click(app);
            break;
        case ToolKind::Circle: circle_click(app); break;
        case ToolKind::Text:
            if (!t.text_edit) text_tool_click(app);
            break;
        case ToolKind::DeletePoints: begin_delete_points_box(app); break;
        case ToolKind::MeasureDistance: pick_distance_point(app); break;
        case ToolKind::MeasureBatterAngle: pick_batter_angle_point(app); break;
        case ToolKind::Offset:
        case ToolKind::Relimit:
        case ToolKind::Explode:
        case ToolKind::Fuse:
        case ToolKind::Split:
        case ToolKind::Chamfer:
        case ToolKind::BatterBerm:
        // The result is dropped because nothing else handles the press after the edit tools.
        case ToolKind::Bezier: (void)design::edit_tool_left_press(app); break;
        case ToolKind::Move: move_tool_press(app); break;
        case ToolKind::SliceLine: commands::view::enter_slice_view_from_line(app); break;
    }
}

void handle_tool_right_click(App& app) {
    switch (app.tools.active_tool) {
        case ToolKind::Line:
        case ToolKind::Polyline:
        case ToolKind::Circle: finish_polyline_placement(app); break;
        // The reset returns early while a text edit is open, so a right click does not close that
        // edit.
        default: reset_active_tool(app); break;
    }
    app.view.redraw_requested = true;
}

}  // namespace vantric::app
