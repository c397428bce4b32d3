// What the event handling calls of the design tools, picking, the viewport keys and the preview window's
// input. Those subsystems fill these in; until then each does the least that keeps the App's state
// consistent (a pointer position is recorded, a preview close docks it). Camera navigation is in
// view_navigation.h.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "model/vector_math.h"
#include "platform/window/events.h"

namespace vantric::app {

struct App;

// A scene item under the cursor: its key kind (-1 for none), id and world point.
struct PickHit {
    std::int32_t kind = -1;
    std::uint64_t id = 0;
    model::Vec3 point;
};

// Ends a pending press or drag of the selection pointer.
void handle_selection_pointer(App& app);
// Serves a waiting pick or hands the Left press to the active tool.
void handle_left_press(App& app);
// The line and polyline tools finish what is being placed; the circle tool cancels its circle.
void finish_polyline_placement(App& app);
// Resets the current tool or its pending pick, as Escape does.
void reset_active_tool(App& app);
// Creates the circle of the typed radius on the active layer.
void commit_circle(App& app, double radius);
// The item under the cursor, if any.
std::optional<PickHit> pick_scene_at_cursor(App& app);
// The cursor's world point after the pointer or the view moved: snapped by the cursor mode for the tools that
// place points, else where the cursor ray meets the working plane.
void update_cursor_world(App& app);
// Pointer motion over the main window (physical pixels).
void handle_pointer_motion(App& app, double x, double y);
// The viewport's own keys (Backquote, Delete, Backspace, Enter, Escape).
void handle_viewport_key(App& app, const platform::window::WindowEvent::KeyboardInput& key);
// Events of the detached preview window.
void handle_preview_window_event(App& app, const platform::window::WindowEvent& event);
// Whether another frame is wanted without input; requests it.
void needs_idle_redraw(App& app);

// The text holds only ASCII digits and at most one ".", and is a finite number above the f64 epsilon.
std::optional<double> parse_positive_decimal(std::string_view text);

}  // namespace vantric::app
