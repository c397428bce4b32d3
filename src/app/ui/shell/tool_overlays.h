// The tools' feedback over the 3-D scene: the selection rectangle, the failed triangulation's conflicts, the
// move gizmo and the picks of the chamfer, split and Bezier tools, painted each frame from what the App keeps
// of them (physical pixels) in the scene's painter, below every window. They take no input.
//
// Interface thread only.
#pragma once

#include "rendering/graphics/camera.h"
#include "ui/shell/chrome.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
}

namespace vantric::app::ui::shell {

// Paints the overlays the App's state asks for, clipped to `scene` (interface points): the marquee while its
// drag has both points, the conflicts while the failure report is present, and each tool's picks while that
// tool is active (the move gizmo only with a selection).
void paint_tool_overlays(vantric::ui::toolkit::Region& root, const App& app, const vantric::ui::shell::Rect& scene);

// The offset tool's preview while it waits for the side: the offset strings and the dashed connectors from
// the source vertices, clipped to `scene`.
void draw_offset_preview(vantric::ui::toolkit::Region& root, const App& app, const vantric::ui::shell::Rect& scene);

// The failure report's conflict points and segments projected into the window for this frame's view (a
// segment cut at the near plane, a point behind the camera left out); emptied without a report.
void project_triangulation_conflicts(App& app, const rendering::DMat4& view_projection,
                                     const rendering::graphics::ViewportRect& viewport);

}  // namespace vantric::app::ui::shell
