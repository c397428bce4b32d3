// The drawing-tool bar on the left of the 3-D view: "New layer" and the sixteen drawing and editing tools, in
// columns of 30-point buttons that wrap when the bar is too low for one column. A tool button pushes
// `Command::SelectTool`; "New layer" opens or closes the create-layer panel itself.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/commands/command.h"
#include "ui/icons/icon_set.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
struct ProjectOverview;
}  // namespace vantric::app

namespace vantric::app::ui::menus {

// The tool number of "New layer", which selects no tool.
inline constexpr std::uint8_t new_layer_entry = 0xff;

struct ToolBarEntry {
    vantric::ui::icons::IconSource icon;  // in the theme's drawing
    const char* tooltip = "";             // also part of the button's widget id
    bool enabled = false;
    std::uint8_t tool = 0;  // the `ToolKind` chosen, or `new_layer_entry`
};

inline constexpr std::size_t drawing_tool_count = 17;

// Whether the drawing tools can be used: an active project whose active layer still exists, and neither fly
// mode nor the slice view. A layer deleted or left behind in another project disables them, since new objects
// would have nowhere to go.
bool drawing_tools_enabled(const App& app, const ProjectOverview& overview);

// The bar's entries in button order, the icons in the drawings of the theme.
std::array<ToolBarEntry, drawing_tool_count> drawing_tool_entries(bool dark_theme, bool new_layer_enabled,
                                                                  bool tools_enabled);

// The columns of `per_column` buttons side by side, touching, each its own button group.
void drawing_toolbar_panel(vantric::ui::toolkit::Region& region, std::span<const ToolBarEntry> entries,
                           std::uint32_t per_column, App& app, std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::menus
