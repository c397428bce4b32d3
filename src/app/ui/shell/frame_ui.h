// The interface of the main window, built once per frame inside the toolkit's frame: the edge panels, the
// scene rectangle they leave, and every floating window, overlay and dialog the App asks for. The builder never
// changes the model; controls append commands, which the event loop runs after the frame.
//
// Interface thread only.
#pragma once

#include <limits>
#include <vector>

#include "app/commands/command.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::rendering::graphics {
struct FrameOverlayInfo;
}
namespace vantric::app {
struct App;
struct ProjectOverview;
}  // namespace vantric::app

namespace vantric::app::ui::shell {

// The 3-D scene's rectangle in interface points; empty (min +inf, max -inf) until the builder places it.
struct SceneRect {
    float left = std::numeric_limits<float>::infinity();
    float top = std::numeric_limits<float>::infinity();
    float right = -std::numeric_limits<float>::infinity();
    float bottom = -std::numeric_limits<float>::infinity();
};

// Builds the whole interface of one frame and returns whether the scene must be drawn again (the cached scene
// image is stale for a reason no fingerprint sees).
bool build_frame_ui(vantric::ui::toolkit::Region& root, App& app, const ProjectOverview& overview,
                    std::vector<commands::Command>& commands, const rendering::graphics::FrameOverlayInfo& overlay,
                    SceneRect& scene_rect);

}  // namespace vantric::app::ui::shell
