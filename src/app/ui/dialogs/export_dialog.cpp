/*
 * Offers the loaded data of a project overview as export choices and turns the current choice into
 * one command. In each frame the stored ids are first checked against the overview, then the rows
 * for the format are drawn, and after that export_command is asked for a command, so it works on
 * ids checked in the same frame. The frame, its buttons and its keys come from
 * format_dialog_frame, which receives the rows, the command and the reset as callbacks. The
 * selected format is held in the Import dialog's state, so a change made here is seen there too.
 */
#include "app/ui/dialogs/export_dialog.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include <imgui.h>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "ui/dialogs/format_tabs.h"
#include "ui/toolkit/region.h"
#include "ui/dialogs/labelled_rows.h"
#include "ui/dialogs/option_list.h"

namespace vantric::app::ui::dialogs {
namespace {

namespace widgets = vantric::ui::dialogs;
namespace payload = commands::payload;
using commands::Command;
using K = commands::CommandKind;
using F = ImportFileKind;

constexpr float chooser_width = 280.0f;

// Builds the list column from the shared format table. A category is compared with the last one
// added only, so formats of one category must stand next to each other: OBJ, STL and PLY share one
// heading here, while a DXF entry between them would make a second "Triangulations" heading.
std::vector<widgets::FormatCategory> export_categories() {
    std::vector<widgets::FormatCategory> categories;
    for (const F format : {F::OpenMiningFormat, F::Dxf, F::WavefrontObj, F::Stl, F::Ply, F::CsvBlockModel}) {
        // Null for a kind without a table row, and it is used below without a check, so a format
        // added to the loop needs its row in the table of import_dialog.cpp first.
        const ImportFormatInfo* info = import_format_info(format);
        if (categories.empty() || categories.back().caption != info->category)
            categories.push_back({std::string(info->category), {}});
        // The kind travels as a byte and is cast back to ImportFileKind in format_dialog_frame.
        categories.back().entries.push_back({static_cast<std::uint8_t>(format), std::string(info->caption)});
    }
    return categories;
}

// Returns the first project marked active, or null if none is. The pointer refers into the
// overview and must not outlive it.
const ProjectSummary* active_project(const ProjectOverview& overview) {
    for (const auto& project : overview.projects)
        if (project.is_active) return &project;
    return nullptr;
}

// One entry of a chooser: the id that is stored and the name that is shown.
template <typename Id>
struct Offer {
    Id id;
    std::string name;
};

// Projects are offered without a check for loaded data, and document_number serves as their id.
std::vector<Offer<std::uint32_t>> offered_projects(const ProjectOverview& overview) {
    std::vector<Offer<std::uint32_t>> out;
    for (const auto& p : overview.projects) out.push_back({p.document_number, p.name});
    return out;
}
// Looks at the active project alone. Without one the list is empty, and the repair step then
// clears the layer choice.
std::vector<Offer<model::LayerId>> offered_layers(const ProjectOverview& overview) {
    std::vector<Offer<model::LayerId>> out;
    if (const ProjectSummary* active = active_project(overview))
        for (const auto& l : active->layers)
            if (l.loaded) out.push_back({l.id, l.name});
    return out;
}
// Id appears only in the return type and cannot be deduced, so callers must name both template
// arguments.
template <typename Summary, typename Id>
std::vector<Offer<Id>> offered_loaded(const std::vector<Summary>& list) {
    std::vector<Offer<Id>> out;
    for (const auto& entry : list)
        if (entry.loaded) out.push_back({entry.id, entry.name});
    return out;
}

// With offers 3 and 9 and a default of 3, a field holding 9 stays, a field holding 7 becomes 3,
// and an empty field also becomes 3. The default is taken without a check, so callers must pass
// one that is on offer, or nullopt to clear the field.
template <typename Id>
void repair(std::optional<Id>& field, const std::vector<Offer<Id>>& offers, std::optional<Id> default_pick) {
    if (field && std::any_of(offers.begin(), offers.end(), [&](const Offer<Id>& o) { return o.id == *field; })) return;
    field = default_pick;
}

// The test for an empty list comes first because front() on an empty vector is undefined.
template <typename Id>
std::optional<Id> first_of(const std::vector<Offer<Id>>& offers) {
    return offers.empty() ? std::nullopt : std::optional<Id>(offers.front().id);
}

std::optional<std::uint32_t> active_project_id(const ProjectOverview& overview) {
    const ProjectSummary* active = active_project(overview);
    return active ? std::optional(active->document_number) : std::nullopt;
}

// Draws one row with the name of the current choice. The placeholder stays when the field is empty
// or its id is not among the offers. The options hold optional ids so that they have the same type
// as the field.
template <typename Id>
void chooser_row(std::string_view label, std::string_view placeholder, std::optional<Id>& field,
                 const std::vector<Offer<Id>>& offers) {
    std::string shown(placeholder);
    for (const auto& o : offers)
        if (field && o.id == *field) shown = o.name;
    std::vector<widgets::Option<std::optional<Id>>> options;
    for (const auto& o : offers) options.push_back({std::optional<Id>(o.id), o.name});
    widgets::labelled_row_combo(label, std::nullopt, std::string(label), shown, chooser_width,
                                [&] { return widgets::option_list_popup(options, field); });
    // IsItemHovered refers to the item drawn last, so this must directly follow the combo. The
    // name goes through "%s" because a percent sign in it would otherwise be read as a format
    // directive.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", shown.c_str());
}

}  // namespace

// These six kinds match the list in export_categories and the cases of export_command. A format
// added to one of the three must be added to the others, or show_export_dialog will switch it back
// to OMF.
bool exportable_format(ImportFileKind format) {
    switch (format) {
        case F::OpenMiningFormat:
        case F::Dxf:
        case F::WavefrontObj:
        case F::Stl:
        case F::Ply:
        case F::CsvBlockModel: return true;
        default: return false;
    }
}

// Layer, surface and model defaults are taken from the same list they are checked against, so a
// default is on offer whenever one exists. A layer is compared with the active project's layers,
// so making another project active replaces a choice that is not among its loaded layers.
void repair_export_choices(ExportDialogState& state, const ProjectOverview& overview) {
    repair(state.project, offered_projects(overview), active_project_id(overview));
    const auto layers = offered_layers(overview);
    repair(state.layer, layers, first_of(layers));
    const auto surfaces = offered_loaded<TriangulationSummary, model::TriangulationId>(overview.triangulations);
    repair(state.triangulation, surfaces, first_of(surfaces));
    const auto models = offered_loaded<BlockModelSummary, model::BlockModelId>(overview.block_models);
    repair(state.block_model, models, first_of(models));
}

// Reads the stored ids without comparing them with the overview, so repair_export_choices must
// have run before it in the frame. An empty result keeps format_dialog_frame from pushing
// anything.
std::optional<Command> export_command(ImportFileKind format, const ExportDialogState& state) {
    // The three mesh formats share one triangulation field, so a chosen surface stays chosen when
    // the user moves from OBJ to STL.
    const auto mesh = [&](commands::MeshFormat f) -> std::optional<Command> {
        if (!state.triangulation) return std::nullopt;
        return Command(K::ExportTriangulation, payload::TriangulationExport{*state.triangulation, f});
    };
    switch (format) {
        // OMF depends on no choice, so a command is available whatever the state holds.
        case F::OpenMiningFormat: return Command(K::ExportOmf);
        case F::Dxf:
            // The toggle decides which id counts. With one_layer set, a missing project does not
            // matter, and without it a missing layer does not.
            if (state.one_layer) {
                if (!state.layer) return std::nullopt;
                return Command(K::ExportLayerDxf, payload::Layer{*state.layer});
            }
            if (!state.project) return std::nullopt;
            return Command(K::ExportProjectDxf, payload::ProjectRuntime{*state.project});
        case F::WavefrontObj: return mesh(commands::MeshFormat::Obj);
        case F::Stl: return mesh(commands::MeshFormat::Stl);
        case F::Ply: return mesh(commands::MeshFormat::Ply);
        case F::CsvBlockModel:
            if (!state.block_model) return std::nullopt;
            return Command(K::ExportBlockModelCsv, payload::BlockModel{*state.block_model});
        default: return std::nullopt;
    }
}

// The first number counts every project, the others only entries marked loaded: three
// triangulations with one loaded give "1 triangulation(s)". The arguments must keep the order of
// the placeholders.
std::string omf_export_summary(const ProjectOverview& overview) {
    const auto loaded = [](const auto& list) {
        return std::count_if(list.begin(), list.end(), [](const auto& entry) { return entry.loaded; });
    };
    return fmt::format(
        "Exports all open data in one project: {} design document, {} triangulation(s), {} block model(s), {} "
        "drillhole dataset(s), {} point cloud(s), and {} raster(s).",
        overview.projects.size(), loaded(overview.triangulations), loaded(overview.block_models),
        loaded(overview.drill_holes), loaded(overview.point_clouds), loaded(overview.rasters));
}

// Unlike the repair step this overwrites a choice that is still valid. Only the fields of the
// given format change, so a reset under STL leaves the DXF and block model choices alone, and OMF
// has nothing to reset.
void reset_export_format(ImportFileKind format, ExportDialogState& state, const ProjectOverview& overview) {
    switch (format) {
        case F::WavefrontObj:
        case F::Stl:
        case F::Ply:
            state.triangulation = first_of(offered_loaded<TriangulationSummary, model::TriangulationId>(overview.triangulations));
            break;
        case F::CsvBlockModel:
            state.block_model = first_of(offered_loaded<BlockModelSummary, model::BlockModelId>(overview.block_models));
            break;
        case F::Dxf:
            state.one_layer = false;
            state.layer = first_of(offered_layers(overview));
            state.project = active_project_id(overview);
            break;
        default: break;
    }
}

void export_dialog_body(vantric::ui::toolkit::Region& region, App& app, const ProjectOverview& overview,
                        std::vector<Command>& commands, ImportExportFlags& flags) {
    ImportDialogState& shared = app.dialogs.import_dialog;
    ExportDialogState& state = app.dialogs.export_dialog;
    // Built once, since the categories depend on constant tables and not on the overview.
    static const std::vector<widgets::FormatCategory> categories = export_categories();
    // Captures by reference and runs after the format column has been handled, so it draws the
    // format picked in this same frame.
    const auto rows = [&] {
        // Has to come before the choosers and before the command callback: a surface unloaded
        // since the last frame would otherwise still be exported by its old id.
        repair_export_choices(state, overview);
        switch (shared.format) {
            case F::OpenMiningFormat:
                widgets::heading_text("Export Open Mining Format");
                // A wrap position of 0 wraps the long summary at the right edge of the child. The
                // push needs its matching pop below.
                ImGui::PushTextWrapPos(0.0f);
                ImGui::TextUnformatted(omf_export_summary(overview).c_str());
                ImGui::PopTextWrapPos();
                widgets::small_note(
                    "Vantric styling and exact design/drillhole semantics are retained as OMF metadata alongside native "
                    "OMF geometry and attributes.");
                break;
            case F::Dxf:
                widgets::heading_text("Export DXF");
                widgets::labelled_row_toggle("Export one layer", std::nullopt, state.one_layer);
                // The two choosers write different fields, so flipping the toggle back and forth
                // loses neither choice.
                if (state.one_layer) chooser_row("Layer:", "Choose a loaded layer", state.layer, offered_layers(overview));
                else chooser_row("Project:", "Choose a project", state.project, offered_projects(overview));
                break;
            case F::WavefrontObj:
            case F::Stl:
            case F::Ply:
                widgets::heading_text(shared.format == F::WavefrontObj ? "Export Wavefront OBJ"
                                      : shared.format == F::Stl     ? "Export STL"
                                                                    : "Export PLY");
                chooser_row("Triangulation:", "Choose a loaded triangulation", state.triangulation,
                            offered_loaded<TriangulationSummary, model::TriangulationId>(overview.triangulations));
                break;
            case F::CsvBlockModel:
                widgets::heading_text("Export CSV Block Model");
                chooser_row("Block model:", "Choose a loaded block model", state.block_model,
                            offered_loaded<BlockModelSummary, model::BlockModelId>(overview.block_models));
                widgets::small_note("Exports block centroids as x/y/z, block sizes as dx/dy/dz, followed by resource columns.");
                break;
            default: break;
        }
    };
    // The frame calls rows first, then the command, and the reset only when "Default" is clicked.
    format_dialog_frame(
        region, {"##export_format_list", "export_body", categories, "Export"}, shared.format, rows,
        [&] { return export_command(shared.format, state); },
        [&] { reset_export_format(shared.format, state, overview); }, commands, flags);
}

void show_export_dialog(vantric::ui::toolkit::Region& root, App& app, const ProjectOverview& overview,
                        std::vector<Command>& commands) {
    if (!app.dialogs.export_dialog_open) return;
    // The Import dialog may have left a format such as GeoTIFF in the shared field. The
    // replacement is written to that field, so the Import dialog will find OMF there as well.
    if (!exportable_format(app.dialogs.import_dialog.format)) app.dialogs.import_dialog.format = F::OpenMiningFormat;
    show_format_dialog(root, "Export", app.dialogs.export_dialog_open, [&](auto& region, ImportExportFlags& flags) {
        export_dialog_body(region, app, overview, commands, flags);
    });
}

}  // namespace vantric::app::ui::dialogs
