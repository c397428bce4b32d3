// The geometry editing tools as steps on the App: fuse, split, Bezier span, offset, chamfer, explode,
// relimit, batter and berm, and drape. Each step that changes the design makes exactly one undo step, and
// every record is validated before it is applied, so no tool stores a non-finite or otherwise invalid
// object. Picks that name an object or vertex take them as arguments; the window-event routing and the
// panels call these.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "app/commands/command_payloads.h"
#include "common/error.h"
#include "model/edit_record.h"
#include "model/ids.h"
#include "model/vector_math.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::design {

// Validates the record against the active project's store, then applies it there and pushes it on the
// undo history; the scene is refreshed. On a refusal nothing changes and the error says why.
Status record_design_edit(App& app, model::EditRecord record);

// Where a world point lies on the screen with the current camera (physical pixels), or none behind the
// camera, outside the depth range or without a renderer.
std::optional<model::Vec2> project_to_screen(const App& app, const model::Vec3& point);
// The vertex of the polyline nearest the pointer on screen, closer than `radius` pixels (the first of equal
// ones), or none.
std::optional<std::size_t> vertex_near_pointer(const App& app, model::ObjectId polyline, double radius);

// The viewport's input for the editing tools. A left press with one of them active goes to it (true);
// Enter and Escape run the confirm or reset of the tool that takes them (true when one did).
bool edit_tool_left_press(App& app);
bool edit_tool_key(App& app, bool enter, bool escape);
void edit_tool_pointer_motion(App& app);
// The hover of Explode and of the relimit picks, run at the hover poll rate: the line a click would take is lit.
void edit_tool_hover(App& app);
void edit_tool_left_release(App& app);

// ---- Fuse ----
// The click of the fuse tool, given what lies under the pointer (none: nothing).
void fuse_click(App& app, std::optional<model::ObjectId> picked);
// Adds the object to the chain at its end `marker` (0 the first vertex, 1 the last), and fuses two members.
void commit_fuse(App& app, model::ObjectId object, std::size_t marker);
// The ends of the fuse source: its first and last vertex with their indices.
std::vector<std::pair<std::size_t, model::Vec3>> fuse_endpoint_markers(const App& app);

// ---- Split ----
void split_pick_source(App& app, model::ObjectId object);
// A vertex of the source chosen; commits once the picks are complete.
void split_pick_vertex(App& app, std::size_t vertex);
void commit_split(App& app);
void reset_split_tool(App& app);

// ---- Bezier span ----
void bezier_pick_source(App& app, model::ObjectId object);
void bezier_pick_vertex(App& app, std::size_t vertex);
void commit_bezier_span(App& app);
void reset_bezier_tool(App& app);

// ---- Offset ----
void offset_pick_source(App& app, model::ObjectId object);
void set_offset_sources_from_selection(App& app);
// The panel's parameters for the side pick; refused with a warning when they are zero or not finite.
Status start_offset_preview(App& app, const payload::OffsetPreview& request);
// The offset of every source towards the pointer's plan position, stored for drawing.
void update_offset_preview(App& app);
void commit_offset(App& app);
void reset_offset_tool(App& app);
// The panel's typed values as the preview request; none, with the reason, when they cannot give an offset.
Result<payload::OffsetPreview> offset_request_from_panel(const App& app);

// ---- Chamfer and explode ----
void chamfer_pick_corner(App& app, model::ObjectId object, std::size_t vertex);
void commit_chamfer(App& app);
void cancel_chamfer(App& app);
void explode_polyline(App& app, model::ObjectId object);

// ---- Relimit ----
void start_relimit_from_selection(App& app);
void relimit_pick_source(App& app, model::ObjectId object);
void relimit_pick_target(App& app, std::optional<model::ObjectId> picked);
// The candidate chosen by index: the source's end moves onto it.
void relimit_choose_candidate(App& app, std::size_t candidate);
// The length modes. A length that cannot be applied (the line gone, a value that is not finite, or a length
// that leaves no segment at the moving end) changes nothing and is the error; the tool then stays on the line
// with its panel open, so that the value can be corrected.
Status commit_relimit_resize(App& app, const payload::Relimit& request);
// The panel's length as the current choice has it: the source line's length in the absolute mode, no change
// (0) in the others. Run when a source is taken and when the mode changes, so that a value typed for another
// line or mode is not carried over.
void relimit_length_follow_choice(App& app);
void reset_relimit_tool(App& app);

// ---- Batter and berm ----
void start_batter_berm_from_selection(App& app);
void batter_berm_pick_source(App& app, model::ObjectId object);
void update_batter_berm_preview(App& app);
void commit_batter_berm(App& app);
void reset_batter_berm_tool(App& app);

// ---- Drape ----
void drape_selection_to_topology(App& app);
void drape_objects_onto_topologies(App& app, const std::vector<model::TriangulationId>& triangulations);
// Empties the drape state, a box selection in progress and the selection; the active tool is kept.
void clear_drape_state(App& app);
// Clears the drape state and leaves the tool.
void reset_drape_tool(App& app);

}  // namespace vantric::app::commands::design
