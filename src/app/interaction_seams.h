// What the event handling calls of picking, the cursor's world point, pointer motion, the viewport keys and the
// preview window's input. The tools themselves are in commands/design/ (tool_frame.h routes to them); camera
// navigation is in view_navigation.h.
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

// The item under the cursor, if any; with `x_ray` a surface does not hide what lies behind it.
std::optional<PickHit> pick_scene_at_cursor(App& app, bool x_ray = false);

// A Left press while a dialog waits on the viewport (a surface pick, the clip boundary pick, Create
// Triangulation's collection) goes to that dialog; true when one took it.
bool dialog_pick_click(App& app);
// The cursor's world point after the pointer or the view moved: snapped by the cursor mode for the tools that
// place points, else where the cursor ray meets the working plane.
void update_cursor_world(App& app);
// Takes in the answer of the snapping poll's point-cloud search once it has arrived, and snaps again with it.
void receive_point_cloud_snap(App& app);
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
// The same digits with an optional leading "-", any finite value (zero too): typed elevations, which lie
// below sea level as often as above it. Lengths and radii keep the positive form.
std::optional<double> parse_signed_decimal(std::string_view text);

}  // namespace vantric::app
