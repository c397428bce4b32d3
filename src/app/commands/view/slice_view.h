// The vertical slice view: entered by two clicks of the slice-line tool that define a vertical plane in plan,
// left by the view commands, Escape and fly mode, which put back the camera as it was before.
//
// Interface thread only.
#pragma once

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::view {

// On: chooses the slice-line tool (the view starts with its second click; refused in fly mode). Off: leaves
// the view, docks a detached preview and restores the camera saved when the view was entered.
void set_slice_view(App& app, bool enabled);
// The slice-line tool's left press: the first click holds its point, the second (away from it in plan)
// enters the view looking along the line's left-hand normal from the line's midpoint.
void enter_slice_view_from_line(App& app);

}  // namespace vantric::app::commands::view
