// The icon toggle buttons that choose a tool, and the cursor toolbar's two measuring tools.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <string_view>
#include <vector>

#include "app/commands/command.h"
#include "app/tool_state.h"
#include "ui/icons/icon_set.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
}

namespace vantric::app::ui::menus {

// A 26-point icon button (icon 22 × 22), selected while `active_tool` is `tool`; a click pushes
// `Command::SelectTool` with `tool` (choosing the active tool again turns it off, in the command). Its widget
// id pairs "tool" with the tooltip. A disabled button is drawn dimmed and pushes nothing.
void tool_toggle_button(vantric::ui::toolkit::Region& region, const vantric::ui::icons::IconSource& icon,
                        std::string_view tooltip, ToolKind active_tool, std::vector<commands::Command>& commands,
                        ToolKind tool, bool enabled = true);

// "Measure distance" and "Measure batter angle", in that order on one row, with the theme's drawings of their
// icons.
// `enabled` is false while fly mode is on: both are then drawn disabled.
void measure_tool_buttons(vantric::ui::toolkit::Region& region, bool enabled, const App& app,
                          std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::menus
