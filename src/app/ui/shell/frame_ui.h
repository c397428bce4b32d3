// The interface of the main window, built once per frame inside the toolkit's frame: the edge panels, the
// scene rectangle they leave, and every floating window, overlay and dialog the App asks for. The builder never
// changes the model; controls append commands, which the event loop runs after the frame.
//
// Interface thread only.
#pragma once

#include <limits>
#include <vector>

#include "app/commands/command.h"
#include "platform/window/window.h"
#include "ui/shell/chrome.h"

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

// What the window manager must know of the chrome, in window units (= interface points): the resize edges,
// the draggable title area and the controls inside it, which stay ordinary. Written by the builder every
// frame, read by the window layer's hit test on the same thread.
struct ChromeHitAreas {
    vantric::ui::shell::Rect window;
    float edge = 0.0f;  // the resize band along the window's edges; 0 while maximised
    vantric::ui::shell::Rect title;
    std::vector<vantric::ui::shell::Rect> controls;
};

platform::window::HitTestResult chrome_hit_test(const ChromeHitAreas& areas, float x, float y);

// Hands the main window a hit test that follows the App's chrome areas (nothing without a window).
void install_chrome_hit_test(App& app);

}  // namespace vantric::app::ui::shell
