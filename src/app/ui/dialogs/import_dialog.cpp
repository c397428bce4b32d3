/*
 * Holds the table of file formats, the frame that the Import and Export dialogs share, and the
 * Import dialog built on it. In each frame format_dialog_frame takes the format from the list
 * column, lets the caller draw its rows, asks for a command and then handles buttons and keys.
 * Import rows do not read the chosen files' paths from the user directly: the chooser pushes a
 * ChooseImportFiles command, and the result is read from the dialog state. show_format_dialog
 * wraps the frame in a window and closes it once a flag reports a submit or a cancel.
 */
#include "app/ui/dialogs/import_dialog.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include <imgui.h>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/dialogs/csv_column_mapping.h"
#include "common/utf8_text.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/fitted_rows.h"
#include "ui/dialogs/format_tabs.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

namespace widgets = vantric::ui::dialogs;
namespace payload = commands::payload;
using commands::Command;
using K = commands::CommandKind;
using F = ImportFileKind;

// The columns are kind, category, list caption, heading, source label and the text shown without a
// source. Row order is the order of the list, and rows of one category must be adjacent for
// import_categories to group them. Keep the array size equal to the number of rows: a larger size
// compiles and adds blank entries.
constexpr std::array<ImportFormatInfo, 11> formats{{
    {F::OpenMiningFormat, "Interchange", "Open Mining Format (.omf)", "Import Open Mining Format", "Project",
     "No .omf chosen"},
    {F::Dxf, "CAD", "Drawing Exchange Format (.dxf)", "Import DXF", "Source file", "No .dxf chosen"},
    {F::WavefrontObj, "Triangulations", "Wavefront OBJ (.obj)", "Import Wavefront OBJ", "Source file", "No file chosen"},
    {F::Stl, "Triangulations", "STL (.stl)", "Import STL", "Source file", "No file chosen"},
    {F::Ply, "Triangulations", "PLY (.ply)", "Import PLY", "Source file", "No file chosen"},
    {F::LidarPointCloud, "Point Clouds", "LAS / LAZ (.las, .laz)", "Import LAS/LAZ Point Cloud", "Source file",
     "No file chosen"},
    {F::AsciiPointCloud, "Point Clouds", "ASCII Points (.xyz, .pts)", "Import ASCII Point Cloud", "Source file",
     "No file chosen"},
    {F::PointCloudData, "Point Clouds", "Point Cloud Data (.pcd)", "Import PCD Point Cloud", "Source file",
     "No file chosen"},
    {F::CsvBlockModel, "Block Models", "Comma-Separated Values (.csv)", "Import CSV Block Model", "Model file",
     "No .csv chosen"},
    {F::DrillholeCsv, "Drill Holes", "Mapped CSV bundle (.csv)", "Import Drillhole CSV Bundle", "CSV files",
     "No CSV files chosen"},
    {F::GeoTiff, "Textures", "GeoTIFF (.tif, .tiff)", "Import GeoTIFF", "Source file", "No file chosen"},
}};

// The widths add up: 250 for the column, 4 for the gap and 680 for the body make 934. Change them
// together.
constexpr float content_width = 934.0f;
constexpr float content_height = 450.0f;
constexpr float column_width = 250.0f;
constexpr float gap = 4.0f;
constexpr float body_width = 680.0f;
constexpr float body_height = format_dialog_body_height;

// The window's frame around the content: its 1-point border and its side margins (8 each), and above and below
// the content the title strip, its spacing and the top and bottom margins as the labelled-rows limit counts them.
constexpr float frame_width = 2.0f + 16.0f;

// The eleven table rows give seven categories, with the three point cloud formats under one
// heading and the three mesh formats under another.
std::vector<widgets::FormatCategory> import_categories() {
    std::vector<widgets::FormatCategory> categories;
    for (const auto& f : formats) {
        if (categories.empty() || categories.back().caption != f.category)
            categories.push_back({std::string(f.category), {}});
        categories.back().entries.push_back({static_cast<std::uint8_t>(f.value), std::string(f.caption)});
    }
    return categories;
}

// Chosen files count only for the format they were chosen for, so a .dxf path is not offered to
// the STL importer after a switch. The paths are hidden by this test, not erased. A non-null
// result holds at least one path, which lets callers use front().
const std::vector<std::filesystem::path>* current_sources(const ImportDialogState& dialog) {
    if (dialog.source_format != dialog.format || dialog.sources.empty()) return nullptr;
    return &dialog.sources;
}

std::string active_project_name(const ProjectOverview& overview) {
    for (const auto& project : overview.projects)
        if (project.is_active) return project.name;
    return "No active project";
}

}  // namespace

// A screen 1920 wide gives the full 934 and a body of 680. At 800 the content is 800 - 18 = 782
// and the body 782 - 250 - 4 = 528.
FormatDialogSize format_dialog_size(vantric::ui::toolkit::Vec2 screen) {
    // On a screen too small for the whole frame the column and the body lose height, and the body width, so
    // that the window and its buttons stay on the screen; the body's own rows scroll within what is left.
    FormatDialogSize size;
    // The lower bound is 250 + 4 + 120 = 374, so the body keeps at least 120 even if the window
    // then overflows the screen. It must stay below content_width, as std::clamp requires ordered
    // bounds.
    size.content_width = std::clamp(screen.x - frame_width, column_width + gap + 120.0f, content_width);
    size.content_height = std::min(widgets::dialog_rows_limit(screen.y, 0.0f), content_height);
    size.body_width = size.content_width - column_width - gap;
    // Subtracts the same fixed amount at any size, so the strip below the body keeps its height
    // for the buttons. If the content shrinks from 450 to 350, the body loses the whole 100.
    size.body_height = size.content_height - (content_height - body_height);
    return size;
}

// Null for a kind without a row, such as AnyFile. The pointer refers to a constant table and stays
// valid for the whole run.
const ImportFormatInfo* import_format_info(ImportFileKind format) {
    for (const auto& f : formats)
        if (f.value == format) return &f;
    return nullptr;
}

// Without files for this format it gives the placeholder, or an empty text for a kind without a
// row. Three files give "3 files selected", and a single file gives its name.
std::string import_source_text(const ImportDialogState& dialog) {
    const ImportFormatInfo* info = import_format_info(dialog.format);
    const auto* sources = current_sources(dialog);
    if (!sources) return info ? std::string(info->placeholder) : std::string();
    if (sources->size() > 1) return fmt::format("{} files selected", sources->size());
    const auto& path = sources->front();
    // A path that ends in a separator has no file name and is shown whole. Native names may hold
    // bytes that are not UTF-8, which the text drawing expects, hence the conversion.
    return path.has_filename() ? to_valid_utf8(path.filename().native()) : to_valid_utf8(path.native());
}

// Names the bundle after its first file: collar.csv alone gives "collar", and with two more files
// "collar + 2 files". With no files it is "Drill holes".
std::string drill_hole_bundle_name(const ImportDialogState& dialog) {
    std::string stem = "Drill holes";
    if (!dialog.drill_hole_files.empty()) {
        const std::string native = std::filesystem::path(dialog.drill_hole_files.front().file.path).stem().native();
        // A stem that is empty or not valid UTF-8 is not repaired but replaced by the default
        // stem.
        if (!native.empty() && is_valid_utf8(native)) stem = native;
    }
    if (dialog.drill_hole_files.size() > 1) return fmt::format("{} + {} files", stem, dialog.drill_hole_files.size() - 1);
    return stem;
}

// Runs in every frame to find out whether the dialog can be submitted, so it must only read the
// state. An empty result means that something is still missing.
std::optional<Command> import_command(const ImportDialogState& dialog) {
    const auto* sources = current_sources(dialog);
    // Dereferences sources, so call it only after the null check.
    const auto paths = [&] { return payload::Paths{*sources}; };
    switch (dialog.format) {
        case F::AnyFile: return std::nullopt;
        case F::OpenMiningFormat: if (sources) return Command(K::ImportOmf, paths()); return std::nullopt;
        case F::Dxf: if (sources) return Command(K::ImportDxf, paths()); return std::nullopt;
        case F::WavefrontObj:
        case F::Stl:
        case F::Ply: if (sources) return Command(K::ImportTriangulation, paths()); return std::nullopt;
        case F::LidarPointCloud:
        case F::AsciiPointCloud:
        case F::PointCloudData: if (sources) return Command(K::ImportPointCloud, paths()); return std::nullopt;
        case F::GeoTiff: if (sources) return Command(K::ImportRaster, paths()); return std::nullopt;
        case F::CsvBlockModel: {
            // Needs both the file and its column mapping. The mapping is stored apart from the
            // sources, so one can be there without the other.
            if (!sources || !dialog.block_model_mapping) return std::nullopt;
            const auto& mapping = *dialog.block_model_mapping;
            // A reported problem holds the command back until the column roles fit the header.
            if (block_model_mapping_problem(mapping.roles, mapping.header.size())) return std::nullopt;
            std::vector<std::uint8_t> roles;
            // Roles are passed as bytes in their existing order, so that each keeps its position.
            for (const auto role : mapping.roles) roles.push_back(static_cast<std::uint8_t>(role));
            return Command(K::ImportCsvBlockModel, payload::BlockModelCsv{model::block_model::CsvBlockModelSource{
                                                       sources->front(), std::move(roles)}});
        }
        case F::DrillholeCsv: {
            // The bundle is built from drill_hole_files and not from sources, so its own readiness
            // test replaces the null check used above.
            if (!drill_hole_bundle_ready(dialog)) return std::nullopt;
            model::drill_hole::CsvSource bundle;
            bundle.label = drill_hole_bundle_name(dialog);
            for (const auto& choice : dialog.drill_hole_files) bundle.files.push_back(choice.file);
            return Command(K::ImportDrillHoles, payload::DrillHoleImport{std::move(bundle)});
        }
    }
    // Reached only by a value that has no case above, because each case returns.
    return std::nullopt;
}

// Clears what belongs to the format on show. If the stored files were chosen for DXF and STL is on
// show, they stay. AnyFile marks that no format owns the sources.
void reset_import_format(ImportDialogState& dialog) {
    if (dialog.source_format == dialog.format) {
        dialog.source_format = F::AnyFile;
        dialog.sources.clear();
    }
    // Mapping and error are dropped even if the sources belong to another format, because they are
    // kept separately from them.
    if (dialog.format == F::CsvBlockModel) {
        dialog.block_model_mapping.reset();
        dialog.source_error.reset();
    } else if (dialog.format == F::DrillholeCsv) {
        dialog.drill_hole_files.clear();
        dialog.source_error.reset();
    }
}

void import_dialog_body(vantric::ui::toolkit::Region& region, App& app, const ProjectOverview& overview,
                        std::vector<Command>& commands, ImportExportFlags& flags) {
    ImportDialogState& dialog = app.dialogs.import_dialog;
    static const std::vector<widgets::FormatCategory> categories = import_categories();
    // Taken from the same function and screen size as in format_dialog_frame, so the mapping
    // bodies are given the height of the child they are drawn in.
    const float rows_height = format_dialog_size(region.context().screen_rect().size()).body_height;
    const auto rows = [&] {
        const ImportFormatInfo* info = import_format_info(dialog.format);
        // A kind without a table row has no heading or labels, so nothing is drawn for it.
        if (!info) return;
        widgets::heading_text(info->heading);
        // The click only queues a request that carries the format. The sources are not changed
        // here, so the row keeps its present text in this frame.
        if (widgets::source_chooser_row(info->source_label, "Choose the source file or files to import.",
                                        import_source_text(dialog)))
            commands.emplace_back(K::ChooseImportFiles, payload::ImportChoice{static_cast<std::uint8_t>(dialog.format)});
        switch (dialog.format) {
            case F::OpenMiningFormat:
                widgets::small_note(
                    "Imports every supported OMF element: designs and line sets, surfaces, block models, drillholes, "
                    "point sets, and raster textures.");
                break;
            case F::Dxf: {
                ImGui::TextUnformatted("Add to project:");
                ImGui::SameLine();
                const std::string name = active_project_name(overview);
                ImGui::TextUnformatted(name.c_str());
                break;
            }
            case F::CsvBlockModel: block_model_mapping_body(dialog, rows_height); break;
            case F::DrillholeCsv: drill_hole_mapping_body(dialog, rows_height); break;
            default: break;
        }
    };
    format_dialog_frame(
        region, {"##import_format_list", "import_body", categories, "Import"}, dialog.format, rows,
        [&] { return import_command(dialog); }, [&] { reset_import_format(dialog); }, commands, flags);
}

// The order matters: the column may change the format, the rows may change the choices, and only
// then is the command built from both. Callbacks must therefore read the format through a
// reference and not from an earlier copy.
void format_dialog_frame(vantric::ui::toolkit::Region& region, const FormatDialogFrame& frame, ImportFileKind& format,
                         const std::function<void()>& rows, const std::function<std::optional<Command>()>& command,
                         const std::function<void()>& reset, std::vector<Command>& commands,
                         ImportExportFlags& flags) {
    const FormatDialogSize size = format_dialog_size(region.context().screen_rect().size());
    auto current = static_cast<std::uint8_t>(format);
    if (widgets::format_column(frame.column_id, frame.categories, current, column_width, size.content_height, gap))
        format = static_cast<ImportFileKind>(current);

    // The group makes body and buttons one layout item, so they stay together beside the column.
    ImGui::BeginGroup();
    ImGui::PushID(frame.body_id);
    // The child's id is derived from this stack. With the dialog's id and the format in it, each
    // format keeps its own scroll position and widget state, and Import and Export do not share
    // any.
    ImGui::PushID(static_cast<int>(format));
    ImGui::BeginChild("##body", ImVec2(size.body_width, size.body_height), false);
    rows();
    // ImGui requires EndChild whatever BeginChild returned, and both ids must be popped after it.
    ImGui::EndChild();
    ImGui::PopID();
    ImGui::PopID();

    // Asked after the rows so that an edit made in this frame counts, and before the buttons
    // because the submit button depends on the result.
    std::optional<Command> pushed = command();
    // Positions matter: the click result below is compared with 0 for submit and 1 for "Default".
    const std::array<widgets::DialogButton, 2> buttons{{
        {frame.submit_label, 72.0f, pushed.has_value(), false, widgets::DialogButtonStyle::Primary},
        {"Default", 72.0f, true, false, widgets::DialogButtonStyle::Secondary},
    }};
    const auto clicked = widgets::right_to_left_buttons(buttons, size.body_width);
    ImGui::EndGroup();

    const bool enter = widgets::enter_key_pressed(region.context());
    // Enter acts like the submit button, and both do nothing without a command. If Enter and a
    // click on "Default" fall in one frame, the submit wins and the reset is skipped.
    if (pushed && (clicked == 0u || enter)) {
        commands.push_back(std::move(*pushed));
        flags.submitted = true;
    } else if (clicked == 1u) {
        // The rows are already drawn, so the restored defaults appear in the next frame.
        reset();
    }
    // Tested independently of the buttons. Escape in the same frame as a submit does not take back
    // the command already pushed.
    if (widgets::escape_key_pressed(region.context())) flags.cancelled = true;
}

void show_format_dialog(vantric::ui::toolkit::Region& root, const char* title, bool& open,
                        const std::function<void(vantric::ui::toolkit::Region&, ImportExportFlags&)>& body) {
    if (!open) return;
    widgets::DialogWindow window(title);
    // Gives the window access to the caller's flag, so that it can close the dialog itself.
    window.open = &open;
    // The window's width holds the side margins too: the body keeps the whole content width.
    window.min_width = format_dialog_size(root.context().screen_rect().size()).content_width + window.margins[0] +
                       window.margins[1];
    // Equal limits fix the width. With side margins of 8 each, the full size is 934 + 8 + 8 = 950.
    window.max_width = window.min_width;
    // New in every frame, so a submit or cancel cannot carry over to the next opening.
    ImportExportFlags flags;
    window.show(root, [&](vantric::ui::toolkit::Region& region, const widgets::DialogBodyLimits&) { body(region, flags); });
    // The flag is cleared only after show has returned, so the window is completed in the frame
    // that closes it.
    if (flags.cancelled || flags.submitted) open = false;
}

void show_import_dialog(vantric::ui::toolkit::Region& root, App& app, const ProjectOverview& overview,
                        std::vector<Command>& commands) {
    if (!app.dialogs.import_dialog_open) return;
    // AnyFile has no table row and would leave the body empty. Other kinds are kept, including one
    // last picked in the Export dialog, which uses the same field.
    if (app.dialogs.import_dialog.format == F::AnyFile) app.dialogs.import_dialog.format = F::OpenMiningFormat;
    show_format_dialog(root, "Import", app.dialogs.import_dialog_open, [&](auto& region, ImportExportFlags& flags) {
        import_dialog_body(region, app, overview, commands, flags);
    });
}

}  // namespace vantric::app::ui::dialogs
