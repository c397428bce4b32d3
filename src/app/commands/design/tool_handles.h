// The screen handles of the Bezier and chamfer tools: where they lie for the current camera, which one the
// pointer is over, the chamfer radius drag, and the tools' overlays (handles, picks and previews) projected
// for the frame. Positions are viewport pixels unless named window pixels.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "model/ids.h"
#include "model/vector_math.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::design {

// The Bezier control handle under the pointer, only while both span vertices are picked: a handle less than
// 12 px away, the first when both are and it is not farther.
std::optional<std::size_t> pick_bezier_handle(const App& app, double x, double y);

// The chamfer radius handle of the picked corner in window pixels: the corner and the tip (the corner moved
// by the radius along its edge to the next vertex, as the preview draws it), that edge's unit screen direction
// (none when it has no length on screen), the pixels per metre of radius along it, and the largest radius the
// corner allows.
struct ChamferHandle {
    model::Vec2 corner{};
    std::optional<model::Vec2> tip;
    std::optional<model::Vec2> direction;
    double pixels_per_metre = 1.0;
    double maximum = 0.0;
};
std::optional<ChamferHandle> chamfer_handle_layout(const App& app);
// The segment the pointer grabs: corner to tip when they are more than 40 px apart, else 40 px from the
// corner towards the tip, or along the bisector (the x axis without one) when the tip sits on the corner.
std::pair<model::Vec2, model::Vec2> chamfer_handle_segment(const ChamferHandle& handle);
// Whether the pointer lies within 10 px of the handle segment.
bool chamfer_handle_hit(const ChamferHandle& handle, const model::Vec2& pointer);

// The chamfer tool's pointer: before a corner is picked, the marker follows a corner of a closed polyline
// under the pointer; with a corner, the handle's hover, and while dragging the radius. True when a redraw
// is due.
bool chamfer_pointer_motion(App& app);
// A press on the hovered handle starts the radius drag (true); anything else is left to the corner pick.
bool chamfer_press_handle(App& app);

// The chamfer, split and Bezier overlays in window pixels for this frame.
void project_edit_tool_overlays(App& app);

}  // namespace vantric::app::commands::design
