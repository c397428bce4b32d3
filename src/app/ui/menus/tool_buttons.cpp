/*
 * Draws tool buttons that show the active tool but never change it themselves: a click only queues
 * a command, so a button's look follows app.tools.active_tool once that has changed. Both
 * measuring buttons go through tool_toggle_button.
 */
#include "app/ui/menus/tool_buttons.h"

#include <imgui.h>

#include <string>

#include "app/app_state.h"
#include "ui/icons/icon_buttons.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::menus {

namespace icons = vantric::ui::icons;
namespace toolkit = vantric::ui::toolkit;

void tool_toggle_button(toolkit::Region& region, const icons::IconSource& icon, std::string_view tooltip,
                        ToolKind active_tool, std::vector<commands::Command>& commands, ToolKind tool, bool enabled) {
    icons::IconButton button;
    button.icon = icon;
    button.tooltip = std::string(tooltip);
    // The tooltip is part of the widget's identity, so buttons shown together need different
    // texts.
    button.id_salt = toolkit::make_id("tool", tooltip);
    button.selected = active_tool == tool;
    const toolkit::Response response = std::move(button).show(region, enabled);
    // Tests enabled again, so a disabled button queues nothing whatever the response reports.
    if (enabled && response.clicked)
        commands.emplace_back(commands::CommandKind::SelectTool, commands::payload::Tool{tool});
}

void measure_tool_buttons(toolkit::Region& region, bool enabled, const App& app,
                          std::vector<commands::Command>& commands) {
    const bool dark = region.dark_mode();
    // Read once, so both buttons compare against the same tool.
    const ToolKind active = app.tools.active_tool;
    tool_toggle_button(region, icons::icon_source(icons::Icon::MeasureDistance, dark), "Measure distance", active,
                       commands, ToolKind::MeasureDistance, enabled);
    ImGui::SameLine();
    tool_toggle_button(region, icons::icon_source(icons::Icon::MeasureBatterAngle, dark), "Measure batter angle",
                       active, commands, ToolKind::MeasureBatterAngle, enabled);
}

}  // namespace vantric::app::ui::menus
