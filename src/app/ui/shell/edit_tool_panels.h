// The option panels of the geometry editing tools over the scene's bottom-left corner: Bezier Curve,
// Chamfer, Offset Element, Relimit Line, Generate Batter-Berms and the drape stage. Each writes its typed
// values into the App's tool state and pushes the tool's commands; the Begin commands of the batter-berm
// and relimit tools are repeated every frame until the tool has taken its source.
//
// Interface thread only.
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

void show_edit_tool_panels(vantric::ui::toolkit::Region& root, App& app, const vantric::ui::shell::Rect& scene,
                           std::vector<commands::Command>& out);

}  // namespace vantric::app::ui::shell
