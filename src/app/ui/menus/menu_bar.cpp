#include "app/ui/menus/menu_bar.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/version.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/toolkit/keyboard_claim.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::menus {
namespace {

namespace tk = vantric::ui::toolkit;
using commands::Command;
using commands::CommandKind;
namespace payload = commands::payload;

// What the menus are drawn from in one frame.
struct MenuInputs {
    const ProjectOverview& overview;
    std::vector<Command>& commands;
    const ItemKeySet& selection;
    bool insert_intersections_available;
    bool& import_dialog_open;
    bool& export_dialog_open;
    bool& about_open;
};

const ProjectSummary* active_project(const ProjectOverview& overview) {
    const auto it = std::find_if(overview.projects.begin(), overview.projects.end(),
                                 [](const ProjectSummary& p) { return p.is_active; });
    return it == overview.projects.end() ? nullptr : &*it;
}

// A plain text entry: its caption only, greyed out and unclickable when disabled. The toolkit closes the whole
// menu, submenus and all, in the frame of the click.
bool entry(const char* caption, bool enabled = true) { return ImGui::MenuItem(caption, nullptr, false, enabled); }

// The payload goes to the command as its own struct (none: payload::None), which builds the variant itself.
template <typename... Payload>
void push(MenuInputs& in, CommandKind kind, Payload... body) {
    in.commands.emplace_back(kind, std::move(body)...);
}

void empty_menu_contents() {}

void file_menu_entries(MenuInputs& in) {
    const ProjectSummary* active = active_project(in.overview);
    const bool unsaved = active && active->has_unsaved_changes;
    if (entry("Save Project", unsaved)) push(in, CommandKind::SaveProject);
    if (entry("Save Project As...", active != nullptr))
        push(in, CommandKind::SaveProjectAs, payload::ProjectRuntime{active->document_number});
    ImGui::Separator();
    if (entry("New project...")) push(in, CommandKind::CreateProject);
    if (entry("Open project...")) push(in, CommandKind::OpenProject);
    if (entry("Close Project", active != nullptr))
        push(in, CommandKind::CloseProject, payload::ProjectRuntime{active->document_number});
    ImGui::Separator();
    // The two file dialogs are never open together through the menu.
    if (entry("Import...", active != nullptr)) {
        in.import_dialog_open = true;
        in.export_dialog_open = false;
    }
    if (entry("Export...", active != nullptr)) {
        in.export_dialog_open = true;
        in.import_dialog_open = false;
    }
    if (entry("Export Viewport Image...")) push(in, CommandKind::ExportViewportImage);
    if (entry("Export Engineering Drawing...")) push(in, CommandKind::OpenEngineeringDrawingDialog);
    ImGui::Separator();
    const std::string about = std::string("About ") + kProductName + "...";
    const std::string exit = std::string("Exit ") + kProductName;
    if (entry(about.c_str())) in.about_open = true;
    if (entry(exit.c_str())) push(in, CommandKind::RequestExit);
}

void insert_point_menu_entries(MenuInputs& in) {
    if (entry("At intersection", in.insert_intersections_available)) push(in, CommandKind::InsertIntersectionPoints);
    if (entry("At elevation...")) push(in, CommandKind::OpenInsertPointAtElevation);
}

void move_to_axis_menu_entries(MenuInputs& in) {
    static constexpr const char* letters[] = {"X", "Y", "Z"};
    for (std::uint8_t axis = 0; axis < 3; ++axis) {
        const std::string caption = std::string("Set ") + letters[axis] + "...";
        if (entry(caption.c_str())) push(in, CommandKind::OpenMoveToAxisValue, payload::Axis{axis});
    }
}

// Both submenus need a selected design object; the menu itself always opens. A submenu title in a disabled
// scope would still open on hover: each is disabled itself too.
void design_menu_contents(MenuInputs& in, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    if (ImGui::BeginMenu("Insert Point", enabled)) {
        insert_point_menu_entries(in);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::BeginMenu("Move to", enabled)) {
        move_to_axis_menu_entries(in);
        ImGui::EndMenu();
    }
    ImGui::EndDisabled();
}

void design_menu_entries(MenuInputs& in) {
    const bool design_object_selected =
        std::any_of(in.selection.begin(), in.selection.end(),
                    [](const model::ItemKey& key) { return key.kind == model::EntityKind::DesignObject; });
    design_menu_contents(in, design_object_selected);
}

void triangulation_menu_entries(MenuInputs& in) {
    if (entry("Create Triangulation...")) push(in, CommandKind::OpenCreateTriangulationDialog);
    ImGui::Separator();
    if (entry("Clip Surface by Polyline...")) push(in, CommandKind::OpenClipSurfaceDialog);
    if (entry("Slice Triangulation by Z Range...")) push(in, CommandKind::OpenSliceByZDialog);
    if (entry("Trim to Topology...")) push(in, CommandKind::OpenTrimToTopologyDialog);
    ImGui::Separator();
    if (entry("Cut Topology with Pit Shell...")) push(in, CommandKind::OpenCutPitShellDialog);
    if (entry("Merge Shell into Topology...")) push(in, CommandKind::OpenMergeShellDialog);
    ImGui::Separator();
    if (entry("Generate Contour Lines...")) push(in, CommandKind::OpenContoursDialog);
}

void point_cloud_menu_entries(MenuInputs& in) {
    const auto& clouds = in.overview.point_clouds;
    const bool loaded = std::any_of(clouds.begin(), clouds.end(), [](const PointCloudSummary& c) { return c.loaded; });
    if (entry("Generate Terrain TIN...", loaded)) push(in, CommandKind::OpenTerrainTinDialog);
}

void block_model_menu_entries(MenuInputs& in) {
    const auto& holes = in.overview.drill_holes;
    const bool drill_holes_loaded =
        std::any_of(holes.begin(), holes.end(), [](const DrillHoleSummary& d) { return d.loaded; });
    // No collection chosen: the dialog starts with the first one of the list.
    if (entry("Create Block Model...", drill_holes_loaded))
        push(in, CommandKind::OpenCreateBlockModelDialog, payload::OptionalDrillHole{});
    // A listed block model serves even while unloaded: the dialog loads what it needs.
    if (entry("Create Ore Triangulation...", !in.overview.block_models.empty()))
        push(in, CommandKind::OpenOreTriangulationDialog);
}

// While a menu is open it owns Escape, as menus do everywhere: the press closes it and reaches nothing behind
// it (the claim keeps the window-event handling from taking the same press for the view).
template <typename Contents>
void menu(tk::Context& context, const char* title, Contents&& contents, bool enabled = true) {
    if (ImGui::BeginMenu(title, enabled)) {
        tk::claim_navigation_keys(context);
        contents();
        if (vantric::ui::dialogs::escape_key_pressed(context)) ImGui::CloseCurrentPopup();
        ImGui::EndMenu();
    }
}

// A title with nothing behind it yet: disabled, so that it opens neither on a click nor on hover while another
// menu is open.
void menu_stub(tk::Context& context, const char* title) {
    ImGui::BeginDisabled(true);
    menu(context, title, empty_menu_contents, false);
    ImGui::EndDisabled();
}

void main_menu_bar(tk::Context& context, MenuInputs& in) {
    menu(context, "File", [&] { file_menu_entries(in); });
    menu_stub(context, "Project");
    menu(context, "Design", [&] { design_menu_entries(in); });
    menu(context, "Triangulation", [&] { triangulation_menu_entries(in); });
    menu_stub(context, "Raster");
    menu(context, "Point Cloud", [&] { point_cloud_menu_entries(in); });
    menu(context, "Block Model", [&] { block_model_menu_entries(in); });
    menu_stub(context, "Drill Holes");
}

// The width the titles take in the toolkit's menu bar: each its text with an item spacing on both sides and one
// between titles, inside the bar's padding at both ends, with a spacing to spare so that the last title is
// never clipped.
float menu_row_width() {
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = 2.0f * std::max(style.WindowPadding.x, style.ItemSpacing.x) + style.ItemSpacing.x;
    for (const MenuTitle& t : menu_titles) width += ImGui::CalcTextSize(t.title).x + 3.0f * style.ItemSpacing.x;
    return std::ceil(width);
}

}  // namespace

tk::Rect menu_bar_panel(tk::Region& region, App& app, const ProjectOverview& overview, std::vector<Command>& commands) {
    MenuInputs in{overview,
                  commands,
                  app.items.selection,
                  app.tools.insert_intersections_available,
                  app.dialogs.import_dialog_open,
                  app.dialogs.export_dialog_open,
                  app.dialogs.about_dialog_open};
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetFrameHeight();
    const float width = std::min(menu_row_width(), std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    // The toolkit's menu bar lives in a window of its own: a borderless child as high as the bar, without a
    // background, so the panel's fill shows through.
    ImGui::PushStyleColor(ImGuiCol_MenuBarBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ImGui::GetStyle().WindowPadding.x, 0.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::BeginChild("##main_menu_bar", ImVec2(width, height), false, flags)) {
        ImGui::PopStyleVar();
        if (ImGui::BeginMenuBar()) {
            main_menu_bar(region.context(), in);
            ImGui::EndMenuBar();
        }
    } else {
        ImGui::PopStyleVar();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    return tk::Rect::from_min_size({at.x, at.y}, {width, height});
}

}  // namespace vantric::app::ui::menus
