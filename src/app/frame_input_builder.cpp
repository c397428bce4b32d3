/*
 * Flattens the App's state into the one structure that the renderer reads for a frame. Scene and
 * item sets go in as pointers into the App, while settings and view flags are copied value by
 * value. The state of the drawing tools is spread over the tool, overlay and dynamic parts, so one
 * pick can appear in several of them. Order matters within the function: the dynamic stream takes
 * the preview list chosen for the tools, and the marked points depend on the measuring flags set
 * before them.
 */
#include "app/frame_input_builder.h"

#include <algorithm>
#include <array>
#include <span>

#include "app/app_state.h"
#include "app/interaction_seams.h"
#include "app/view_navigation.h"

namespace vantric::app {

rendering::graphics::FrameInputs frame_inputs_of(const App& app) {
    rendering::graphics::FrameInputs in;
    // The design scene: the visible objects of the loaded layers, which picking sees too. Its fingerprint of the
    // projects' state moves with every change of their content.
    in.design = &app.items.scene_design;
    // With no fingerprint cached the revision is 0, so the field holds a number in either case.
    in.design_revision = app.items.scene_fingerprint_cache.value_or(0);
    in.triangulations = app.datasets.triangulations;
    in.block_models = app.datasets.block_models;
    in.drill_holes = app.datasets.drill_holes;
    in.point_clouds = app.datasets.point_clouds;
    in.rasters = app.datasets.rasters;

    in.items.selected = &app.items.selection;
    in.items.hidden = &app.items.hidden_items;
    in.items.locked = &app.items.locked_items;
    in.items.faded = &app.items.faded_items;
    in.items.highlighted = &app.items.highlighted_items;
    in.dialog_pick_items = &app.items.preview_items;
    in.hovered_object = app.tools.hovered_polyline;

    const auto& s = app.settings;
    in.settings.background = s.renderer_background_color;
    in.settings.show_xy_grid = s.show_xy_grid;
    in.settings.debug_chunk_coloring = s.debug_chunk_coloring;
    in.settings.block_model_interaction_resolution_divisor = s.block_model_interaction_resolution_divisor;
    in.settings.block_model_boundary_highlights = s.show_block_model_boundary_highlights;
    in.settings.show_wireframes = app.view.wireframes_visible;
    in.settings.show_points = app.view.points_visible;
    in.settings.x_ray = app.view.xray_enabled;
    in.vertical_exaggeration = app.view.vertical_exaggeration_factor;
    if (app.view.slice_view_active) {
        const SliceViewSettings& slice = app.view.slice_settings;
        in.slice = rendering::graphics::SlicePanelValues{slice.thickness, slice.movement_speed, slice.rotation_speed_degrees};
    }
    // A detached preview is not requested here: the docked image is asked for only while the slice
    // view is on and the preview is still part of the main window.
    if (app.view.slice_view_active && !app.view.slice_preview_detached) {
        const TopDownPreviewView& view = app.view.top_down_preview_view;
        in.top_down_preview = rendering::graphics::TopDownPreviewRequest{
            app.view.top_down_preview_size[0], app.view.top_down_preview_size[1], {view.centre_x, view.centre_y},
            view.zoom};
    }
    in.working_plane_elevation = app.tools.working_elevation;
    in.fly_mode = app.view.fly_mode_requested;
    in.camera_moving = camera_motion_active(app);

    in.tools.placed_vertices = app.tools.tool_picks.placement_points;
    if (app.tools.circle_radius_entry) in.tools.circle_radius_text = app.tools.circle_radius_entry->text;
    const auto& bench = app.tools.edit.batter_berm;
    const auto& offset = app.tools.edit.offset;
    in.tools.batter_berm_open = bench.source.has_value();
    // A batter-berm source takes precedence: while it is set, offset lines are not passed on even
    // if some exist. Both arms are written as spans because the conditional needs one common type;
    // they view the App's own lists.
    in.tools.batter_berm_previews = bench.source ? std::span<const std::vector<model::Vec3>>(bench.preview)
                                                 : std::span<const std::vector<model::Vec3>>(offset.preview_lines);

    // What the overlay and the dynamic stream draw of the tools' state; the frame adds the view itself.
    in.overlay.placed_points = app.tools.tool_picks.placement_points;
    in.overlay.slice_line_start = app.tools.tool_picks.slice_line_start;
    in.overlay.cursor_snapped = app.tools.cursor_snapped;
    in.overlay.cursor_point = app.tools.cursor_world;
    in.tools.cursor_point = app.tools.cursor_world;
    // The batter-berm rings and the offset preview share the dynamic stream; one of them runs at a time.
    in.dynamic.batter_tool_active = bench.source || offset.preview_active;
    // Has to follow the choice made above, so that both consumers draw the same list.
    in.dynamic.preview_polylines = in.tools.batter_berm_previews;
    // Uses the same test as the preview choice, which keeps the closed flag matched to the line
    // whose preview is shown.
    in.dynamic.source_closed = bench.source ? bench.source_closed : offset.primary_closed;

    const auto& picks = app.tools.tool_picks;
    in.tools.finish_prompt = picks.finish_polyline_popup;
    in.overlay.finish_prompt_open = picks.finish_polyline_popup;
    if (const auto& circle = app.tools.circle_radius_entry) {
        in.tools.circle_centre = circle->centre;
        in.overlay.circle_centre = circle->centre;
        // The text is parsed anew at every build, so the overlay's radius follows the typing.
        in.overlay.circle_typed_radius = parse_positive_decimal(circle->text);
    }
    in.overlay.measure.distance_active = app.tools.active_tool == ToolKind::MeasureDistance;
    in.overlay.measure.angle_active = app.tools.active_tool == ToolKind::MeasureBatterAngle;
    in.overlay.measure.distance_first = picks.distance_points[0];
    in.overlay.measure.distance_second = picks.distance_points[1];
    in.overlay.measure.angle_points = picks.batter_angle_points;
    // The same points keep the view's depth range wide enough that their lines are not clipped away: what each
    // tool has marked, and the cursor's point while a line runs to it.
    auto& marked = in.tools.marked_points;
    // An empty list adds nothing, not even the cursor, because a line to the cursor needs a start.
    // One point with a known cursor and to_cursor set adds two entries.
    auto mark = [&](std::span<const model::Vec3> points, bool to_cursor) {
        if (points.empty()) return;
        marked.insert(marked.end(), points.begin(), points.end());
        if (to_cursor && app.tools.cursor_world) marked.push_back(*app.tools.cursor_world);
    };
    if (const auto& start = picks.slice_line_start) mark({&*start, 1}, true);
    // Distance points left from earlier count only while the tool is active. With one point the
    // line still runs to the cursor; with two it is fixed and the cursor is left out.
    if (const auto& [first, second] = picks.distance_points; in.overlay.measure.distance_active && first) {
        if (second) mark(std::array{*first, *second}, false);
        else mark({&*first, 1}, true);
    }
    if (in.overlay.measure.angle_active) {
        const auto& angle = picks.batter_angle_points;
        // At most three angle points count. Two points give drawn = 2, so both and the cursor are
        // marked; with three the angle is complete and the cursor no longer matters.
        const std::size_t drawn = std::min<std::size_t>(3, angle.size());
        mark({angle.data(), drawn}, drawn < 3);
    }
    if (const auto& pick = app.tools.move_tool.pick) {
        rendering::scene::SelectionPick shown;
        shown.object = pick->object;
        // Only a hit of kind 0 names a vertex; for other kinds the overlay receives the object
        // alone.
        if (pick->hit_kind == 0) shown.vertex = pick->vertex;
        in.overlay.selection_pick = shown;
    }
    return in;
}

}  // namespace vantric::app
