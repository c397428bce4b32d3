/*
 * Builds the tool buttons in two steps: drawing_tool_entries turns a fixed table into entries for
 * the current theme and enabled flags, and drawing_toolbar_panel lays those entries out in columns
 * and handles their clicks. The caller passes the entries from one to the other, and
 * drawing_tools_enabled gives the condition for the tools. The highlight is not stored in an entry
 * but read from the App in each frame, so it follows tool changes made elsewhere.
 */
#include "app/ui/menus/drawing_toolbar.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "model/design_database.h"
#include "ui/icons/icon_buttons.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::menus {
namespace {

namespace tk = vantric::ui::toolkit;
namespace icons = vantric::ui::icons;
using icons::Icon;
using commands::Command;
using commands::CommandKind;

// The part of an entry that depends on neither theme nor state; drawing_tool_entries adds the
// rest.
struct EntryPlan {
    Icon icon;
    const char* tooltip;
    std::uint8_t tool;
};

// Whether an icon is themed or plain is the icon set's own knowledge; `icon_source` picks the drawing.
constexpr EntryPlan entry_plans[drawing_tool_count] = {
    {Icon::Layer, "New layer", new_layer_entry},
    {Icon::CreatePoint, "Create Point", 1},
    {Icon::CreateLine, "Create Line", 2},
    {Icon::CreatePolyline, "Create Polyline", 3},
    {Icon::CreateCircle, "Create Circle", 4},
    {Icon::CreateText, "Create Text", 5},
    {Icon::MoveElement, "Move", 15},
    {Icon::OffsetElement, "Offset", 9},
    {Icon::DrapeElement, "Drape to Topology", 10},
    {Icon::AutoBench, "Auto-Bench", 17},
    {Icon::RelimitLine, "Relimit Line", 11},
    {Icon::FuseLines, "Fuse Polylines", 13},
    {Icon::ChamferCorners, "Chamfer Polyline Corners", 16},
    {Icon::CreateBezier, "Bezier Polyline", 18},
    {Icon::SplitAtPoints, "Split Polyline At Points", 14},
    {Icon::ExplodePolyline, "Explode Polyline to Lines", 12},
    {Icon::DeleteElement, "Delete Points", 6},
};

void entry_clicked(const ToolBarEntry& entry, App& app, std::vector<Command>& commands) {
    if (entry.tool != new_layer_entry) {
        commands.emplace_back(CommandKind::SelectTool, commands::payload::Tool{static_cast<ToolKind>(entry.tool)});
        return;
    }
    // A reference, so the toggle writes straight to the App. Closing changes only this flag: the
    // typed name stays until the next opening resets it, and the active tool is left alone.
    bool& open = app.dialogs.show_create_layer_panel;
    open = !open;
    // A fresh panel starts with the default name and no drawing tool left running behind it.
    if (open) {
        app.dialogs.new_layer_name = "design";
        commands.emplace_back(CommandKind::SelectTool, commands::payload::Tool{ToolKind::None});
    }
}

// One column: its buttons touching, their highlights one strip rounded at both ends.
void drawing_toolbar(tk::Region& region, std::span<const ToolBarEntry> entries, App& app,
                     std::vector<Command>& commands) {
    // Zero spacing makes the buttons touch; it must be popped after the loop or it would leak into
    // later widgets.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    icons::begin_button_group(region);
    for (const ToolBarEntry& entry : entries) {
        // The new-layer number stands for no tool, so that button is lit by its panel's flag
        // instead of the active tool.
        const bool selected = entry.tool == new_layer_entry
                                  ? app.dialogs.show_create_layer_panel
                                  : app.tools.active_tool == static_cast<ToolKind>(entry.tool);
        tk::Id salt = tk::make_id("left_tool", entry.tooltip);
        if (salt == 0) salt = 1;
        ImGui::BeginDisabled(!entry.enabled);
        const icons::ToolbarIconButton button{entry.icon, entry.tooltip, salt, selected};
        const tk::Response response = button.show(region);
        ImGui::EndDisabled();
        // Checks the flag again, so a disabled entry does nothing even if its response reports a
        // click.
        if (entry.enabled && response.clicked) entry_clicked(entry, app, commands);
    }
    icons::paint_button_group(region);
    ImGui::PopStyleVar();
}

}  // namespace

bool drawing_tools_enabled(const App& app, const ProjectOverview& overview) {
    // Also guards the dereference of active_layer in the last line.
    if (!overview.has_active_project || !app.session.active_layer) return false;
    if (app.view.fly_mode_requested || app.view.slice_view_active) return false;
    const model::ProjectDocument* document = active_document(app);
    // The layer id can outlive its layer, so it is looked up in the active document; no document
    // also means disabled.
    return document && model::find_design_layer(document->design, *app.session.active_layer) != nullptr;
}

std::array<ToolBarEntry, drawing_tool_count> drawing_tool_entries(bool dark_theme, bool new_layer_enabled,
                                                                  bool tools_enabled) {
    std::array<ToolBarEntry, drawing_tool_count> entries;
    for (std::size_t i = 0; i < drawing_tool_count; ++i) {
        const EntryPlan& plan = entry_plans[i];
        // Two separate flags: with tools_enabled false and new_layer_enabled true, only the
        // new-layer button can be used.
        entries[i] = ToolBarEntry{icons::icon_source(plan.icon, dark_theme), plan.tooltip,
                                  plan.tool == new_layer_entry ? new_layer_enabled : tools_enabled, plan.tool};
    }
    return entries;
}

void drawing_toolbar_panel(tk::Region& region, std::span<const ToolBarEntry> entries, std::uint32_t per_column,
                           App& app, std::vector<Command>& commands) {
    // At least 1, since a step of 0 would never advance the loop. With 17 entries and 7 per
    // column, the columns start at 0, 7 and 14 and hold 7, 7 and 3 buttons.
    const std::size_t step = std::max<std::uint32_t>(per_column, 1);
    const tk::Vec2 origin = region.cursor();
    float x = origin.x;
    for (std::size_t first = 0; first < entries.size(); first += step) {
        region.set_cursor({x, origin.y});
        // The group makes each following button start at this column's x; without it, the second
        // one would return to the window's left edge.
        ImGui::BeginGroup();
        drawing_toolbar(region, entries.subspan(first, std::min(step, entries.size() - first)), app, commands);
        ImGui::EndGroup();
        x += icons::ToolbarIconButton::size;
    }
}

}  // namespace vantric::app::ui::menus
