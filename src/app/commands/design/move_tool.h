// The Move tool: the selected design objects, or one picked object or vertex, follow a delta dragged with the
// on-screen gizmo or typed into the move panel. The objects move live while the move is pending; applying
// records one undo step without moving anything again, cancelling puts the saved copies back.
//
// Interface thread only.
#pragma once

#include <array>
#include <optional>
#include <variant>

#include "app/tool_state.h"
#include "rendering/graphics/overlay_projection.h"

namespace vantric::app {

struct App;

// A gizmo handle under the cursor: an axis (0 X, 1 Y, 2 Z) or a plane (0 XY, 1 XZ, 2 YZ, 3 the free ring).
struct GizmoHit {
    enum class Kind : std::uint8_t { Axis, Plane };
    Kind kind = Kind::Axis;
    std::uint8_t index = 0;
    std::array<double, 3> direction{1.0, 0.0, 0.0};  // an axis's world direction
    std::array<double, 3> first{1.0, 0.0, 0.0}, second{0.0, 1.0, 0.0};  // a plane's world basis
};

// The gizmo's screen layout for the current camera, selection and move pick; absent handles are marked so.
rendering::graphics::MoveGizmo move_gizmo_layout(const App& app);
// The handle at the cursor (window pixels), planes first, then the nearest axis within 9 px (times the
// interface scale), then the free ring.
std::optional<GizmoHit> gizmo_hit_test(const App& app, float x, float y);
// The same test against a given layout.
std::optional<GizmoHit> pick_move_gizmo_handle(const rendering::graphics::MoveGizmo& gizmo, float x, float y);

// A Left press with the move tool: a handle starts its drag, else an object under the cursor is picked, else
// the press is a selection click.
void move_tool_press(App& app);
// The pointer moved with the move tool: a drag updates the delta, otherwise the handle under the pointer is lit.
void move_tool_pointer_motion(App& app);

void begin_move_axis_drag(App& app, std::uint8_t axis, const std::array<double, 3>& direction, float x, float y);
void begin_move_plane_drag(App& app, std::uint8_t plane, const std::array<double, 3>& first,
                           const std::array<double, 3>& second, float x, float y);
void update_move_drag(App& app);

// The move tool's click on an object: it becomes the move's picked object and the selection; false on no hit.
bool select_object_at_cursor(App& app);

// Moves the targets by the delta and records the change as one undo step; a non-finite delta is refused with
// a warning and changes nothing.
void commit_move(App& app, const std::array<double, 3>& delta);
// Records a pending move without a message, before a file operation reads the project.
void commit_pending_move(App& app);

// The per-frame synchronisation: with the move tool, a changed delta is previewed; with another tool a
// pending move is put back.
void synchronise_move(App& app);

// The gizmo as the interface paints it, projected for this frame.
void project_move_gizmo_overlay(App& app);

}  // namespace vantric::app
