// The floating tool panels of the slice view and of the text edit, over the bottom-left corner of the scene:
// the slice view's settings with its exit button, and the edited text's fields with Apply and Discard.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <vector>

#include "app/commands/command.h"
#include "ui/shell/chrome.h"

namespace vantric::ui::toolkit {
class Region;
}

namespace vantric::app {
struct App;
}

namespace vantric::app::ui::shell {

// Draws the panels the App's state asks for this frame and appends the commands their buttons push. Returns
// whether a panel's field changed.
bool show_view_tool_panels(vantric::ui::toolkit::Region& root, App& app, const vantric::ui::shell::Rect& scene,
                           std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::shell
