/*
 * Builds the list of view buttons from the App's state, lays them out in as many columns as the
 * given rows require, and acts on clicks by position in that list. The list is made anew on each
 * call and holds no state of its own. A click changes the App directly for X-ray and the
 * exaggeration panel, and is queued as a command for the rest. Buttons drawn in the same frame
 * therefore keep the look they had before the click.
 */
#include "app/ui/menus/view_toolbar.h"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/frame_actions.h"
#include "ui/icons/icon_buttons.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::menus {
namespace {

namespace tk = vantric::ui::toolkit;
namespace icons = vantric::ui::icons;
using icons::Icon;
using commands::Command;
using commands::CommandKind;
using commands::payload::Flag;

// The index is the button's place in view_toolbar_buttons, and nothing else ties the two together.
// Inserting or moving a button there means renumbering the cases here, or a click would run its
// neighbour's action.
void clicked(std::size_t index, App& app, std::vector<Command>& commands) {
    switch (index) {
        case 0: commands.emplace_back(CommandKind::ResetView); break;
        case 1: commands.emplace_back(CommandKind::ZoomToExtents); break;
        case 2:
            // The panel edits a copy of the factor; opening it again starts over from the factor in force.
            app.dialogs.vertical_exaggeration_input = app.view.vertical_exaggeration_factor;
            app.dialogs.vertical_exaggeration_panel_open = true;
            break;
        case 3:
            // The switch acts at once, so the rest of this frame already draws and picks in the new mode.
            commands::run_frame_action(app, {commands::FrameActionKind::SetXray,
                                             commands::frame_payload::Flag{!app.view.xray_enabled}});
            break;
        // The toggles send the wanted state, worked out from the state at the click, rather than a
        // request to flip.
        case 4: commands.emplace_back(CommandKind::SetPointVisibility, Flag{!app.view.points_visible}); break;
        case 5: commands.emplace_back(CommandKind::SetWireframeVisibility, Flag{!app.view.wireframes_visible}); break;
        case 6:
            // Leaving the slice view never selects a tool; otherwise the slice-line tool is armed or disarmed.
            if (app.view.slice_view_active)
                commands.emplace_back(CommandKind::SetSliceMode, Flag{false});
            else
                commands.emplace_back(CommandKind::SelectTool, commands::payload::Tool{ToolKind::SliceLine});
            break;
        case 7: commands.emplace_back(CommandKind::SetFlyMode, Flag{!app.view.fly_mode_requested}); break;
        default: break;
    }
}

}  // namespace

// The tooltip names what a click will do while selected tells what holds now, so with X-ray on the
// button is selected and reads "Disable X-Ray Vision".
std::vector<ViewToolbarButton> view_toolbar_buttons(const App& app) {
    const auto& v = app.view;
    // The label rounds to two decimals but the selected state compares exactly: a factor of 1.004
    // reads 1.00 and still shows as selected.
    const double factor = v.vertical_exaggeration_factor;
    return {
        {"reset_view", Icon::ResetView, "Reset view", false},
        {"zoom_to_extents", Icon::ZoomToExtents, "Zoom to extents", false},
        {"vertical_exaggeration", Icon::VerticalExaggeration, fmt::format("Vertical Exaggeration ({:.2f}\u00d7)", factor),
         factor != 1.0},
        {"xray", Icon::ToggleXray, v.xray_enabled ? "Disable X-Ray Vision" : "Enable X-Ray Vision", v.xray_enabled},
        {"show_points", Icon::TogglePoints, v.points_visible ? "Hide Points" : "Show Points", v.points_visible},
        {"wireframes", Icon::ToggleWireframes, v.wireframes_visible ? "Hide Wireframes" : "Show Wireframes",
         v.wireframes_visible},
        {"vertical_slice", Icon::SliceView, v.slice_view_active ? "Exit Slice View" : "Vertical Slice View",
         v.slice_view_active || app.tools.active_tool == ToolKind::SliceLine},
        {"fly_mode", Icon::FlyMode, v.fly_mode_requested ? "Disable Flying Mode" : "Enable Flying Mode",
         v.fly_mode_requested},
    };
}

void view_toolbar_area(tk::Region& region, App& app, std::vector<Command>& commands, std::size_t rows) {
    const std::vector<ViewToolbarButton> buttons = view_toolbar_buttons(app);
    // Zero rows becomes one, which keeps the division below valid, and more rows than buttons
    // becomes eight, so the background has no empty tail.
    const std::size_t per_column = std::clamp<std::size_t>(rows, 1, buttons.size());
    // Division rounded up: eight buttons in rows of three give (8 + 2) / 3 = 3 columns, the last
    // holding two, while eight rows give one.
    const std::size_t columns = (buttons.size() + per_column - 1) / per_column;
    const tk::Vec2 origin = region.cursor();
    // The background first, under the buttons: the buttons are of fixed size, so the toolbar's size is known.
    region.painter().rect_filled(
        tk::Rect::from_min_size(origin, {view_toolbar_width * float(columns), view_toolbar_width * float(per_column)}),
        tk::CornerRadius::same(3.0f), region.style().visuals.panel_fill);

    // The background is measured in whole cells of view_toolbar_width, so any spacing between the
    // buttons would push them past its edge.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    const bool dark = region.dark_mode();
    for (std::size_t first = 0; first < buttons.size(); first += per_column) {
        // Each column starts again from the saved origin, since drawing has moved the cursor. With
        // three rows, first = 6 is column 2 and starts 60 points to the right.
        region.set_cursor({origin.x + view_toolbar_width * float(first / per_column), origin.y});
        ImGui::BeginGroup();
        icons::begin_button_group(region);
        // The upper bound stops a short last column at the end of the list: from 6 in rows of
        // three it ends at 8, not 9.
        for (std::size_t i = first; i < std::min(first + per_column, buttons.size()); ++i) {
            const ViewToolbarButton& b = buttons[i];
            const icons::ToolbarIconButton button{icons::icon_source(b.icon, dark), b.tooltip, tk::make_id(b.id), b.selected};
            // Passes the index in the whole list, not the row within the column, so a button's
            // action does not depend on the layout.
            if (button.show(region).clicked) clicked(i, app, commands);
        }
        icons::paint_button_group(region);
        ImGui::EndGroup();
    }
    ImGui::PopStyleVar();
}

}  // namespace vantric::app::ui::menus
