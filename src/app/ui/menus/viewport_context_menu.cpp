#include "app/ui/menus/viewport_context_menu.h"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands/frame_actions.h"
#include "app/project_overview.h"

namespace vantric::app::ui::menus {
namespace {

using commands::Command;
using commands::CommandKind;
using model::EntityKind;

// One entry of the menu: the toolkit's menu button, clicked by the primary button or keyboard activation.
bool menu_entry(const char* label) { return ImGui::MenuItem(label); }

// A thin rule between groups: 2 points of space, a 1-point line across the width in the outline colour of
// non-interactive widgets, 2 points of space.
void group_separator() {
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 1.0f));
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 0.5f), ImVec2(at.x + width, at.y + 0.5f),
                                        ImGui::GetColorU32(ImGuiCol_Border), 1.0f);
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
}

void close_menu(std::vector<Command>& commands) { commands.emplace_back(CommandKind::CloseContextMenu); }

// The first layer of the first project marked active, when it has one.
std::optional<model::LayerId> first_active_layer(const ProjectOverview& overview) {
    const auto active = std::find_if(overview.projects.begin(), overview.projects.end(),
                                     [](const ProjectSummary& p) { return p.is_active; });
    if (active == overview.projects.end() || active->layers.empty()) return std::nullopt;
    return active->layers.front().id;
}

}  // namespace

void object_context_menu(App& app, const ProjectOverview& overview, std::vector<Command>& commands,
                         bool& scene_invalidated) {
    // The selection set has no order; ids are taken in ascending order so that the menu acts the same way
    // every time for the same selection.
    std::vector<model::ObjectId> design_objects;
    std::optional<model::DrillHoleId> drill_holes;
    for (const model::ItemKey& key : app.items.selection) {
        if (key.kind == EntityKind::DesignObject) design_objects.push_back(model::ObjectId{key.id});
        if (key.kind == EntityKind::DrillHole && (!drill_holes || key.id < drill_holes->value))
            drill_holes = model::DrillHoleId{key.id};
    }
    std::sort(design_objects.begin(), design_objects.end(),
              [](model::ObjectId a, model::ObjectId b) { return a.value < b.value; });

    if (drill_holes) {
        if (menu_entry("Colour by...")) {
            commands.emplace_back(CommandKind::SelectDrillHoleDataset, commands::payload::DrillHole{*drill_holes});
            close_menu(commands);
        }
        group_separator();
    }

    if (!design_objects.empty()) {
        if (menu_entry("Move to Layer...")) {
            MoveToLayerDialogState request;
            request.layer = first_active_layer(overview);
            request.targets = design_objects;
            app.dialogs.move_to_layer_dialog = std::move(request);
            close_menu(commands);
        }
        group_separator();
    }

    if (!app.items.selection.empty()) {
        if (menu_entry("Hide Selection")) {
            commands.emplace_back(CommandKind::HideSelection);
            close_menu(commands);
        }
        if (menu_entry("Lock Selection")) {
            // The whole selection, locked inside this frame: the selection is empty from the next control on.
            const std::vector<model::ItemKey> keys(app.items.selection.begin(), app.items.selection.end());
            const auto locked = commands::run_frame_action(
                app, {commands::FrameActionKind::LockSelection, commands::frame_payload::Items{keys}});
            if (locked.scene_invalidated) scene_invalidated = true;
            close_menu(commands);
        }
        group_separator();
    }

    if (menu_entry("Close")) close_menu(commands);
}

}  // namespace vantric::app::ui::menus
