/*
 * Describes the dialog of each file command as a plain value: mode, filters, suggested name and
 * the kind of operation its choice becomes. Nothing is opened here. Most setups go through one
 * helper that takes exactly one filter, while the import setup fills its own value because it may
 * have none. The `yields` kind is what later ties the chosen paths to an operation, so it must
 * match the command that uses the setup.
 */
#include "app/file_command_dialogs.h"

#include <utility>

namespace vantric::app {

using platform::dialogs::FileDialogMode;
using platform::dialogs::FileFilter;

namespace {

// An empty default name leaves the suggestion empty, as the open dialog wants. The strings are
// taken by value and moved on, so callers can hand over temporaries without a copy.
FileCommandDialog dialog(FileDialogMode mode, FileFilter filter, std::string default_name, FileOperationKind yields) {
    FileCommandDialog setup;
    setup.options.mode = mode;
    setup.options.filters.push_back(std::move(filter));
    setup.options.current_name = std::move(default_name);
    setup.yields = yields;
    return setup;
}

FileFilter project_filter() { return {"Project", {"omf"}}; }

}  // namespace

// The range is tested before the cast, since a cast alone would accept a value that no enumerator
// names: 11 gives GeoTiff, 12 gives nothing. A new kind therefore also needs a higher
// `kImportFileKindCount`.
std::optional<ImportFileKind> import_file_kind_from_byte(std::uint8_t value) {
    if (value >= kImportFileKindCount) return std::nullopt;
    return static_cast<ImportFileKind>(value);
}

// Block models and drillholes both use "csv", so the extension cannot tell them apart and the kind
// has to travel with the paths.
std::optional<FileFilter> import_file_filter(ImportFileKind kind) {
    switch (kind) {
    case ImportFileKind::AnyFile: return std::nullopt;
    case ImportFileKind::OpenMiningFormat: return FileFilter{"Open Mining Format", {"omf"}};
    case ImportFileKind::Dxf: return FileFilter{"AutoCAD DXF", {"dxf"}};
    case ImportFileKind::WavefrontObj: return FileFilter{"Wavefront OBJ", {"obj"}};
    case ImportFileKind::Stl: return FileFilter{"STL", {"stl"}};
    case ImportFileKind::Ply: return FileFilter{"PLY", {"ply"}};
    case ImportFileKind::LidarPointCloud: return FileFilter{"LiDAR point cloud", {"las", "laz"}};
    case ImportFileKind::AsciiPointCloud: return FileFilter{"ASCII point cloud", {"xyz", "pts"}};
    case ImportFileKind::PointCloudData: return FileFilter{"Point Cloud Data", {"pcd"}};
    case ImportFileKind::CsvBlockModel: return FileFilter{"CSV block model", {"csv"}};
    case ImportFileKind::DrillholeCsv: return FileFilter{"Drillhole CSV files", {"csv"}};
    case ImportFileKind::GeoTiff: return FileFilter{"GeoTIFF", {"tif", "tiff"}};
    }
    // Reached only by a value that no enumerator names; it is treated like AnyFile, without a
    // filter.
    return std::nullopt;
}

// Uses save mode because the project file is yet to be created.
FileCommandDialog new_project_dialog_setup() {
    return dialog(FileDialogMode::Save, project_filter(), "new_project.omf", FileOperationKind::NewProjectAt);
}

FileCommandDialog open_project_dialog_setup() {
    return dialog(FileDialogMode::OpenSeveral, project_filter(), {}, FileOperationKind::OpenProjects);
}

// The suggested name is fixed and does not follow the open project. The kind it yields also needs
// a project id, so paths_operation cannot build it.
FileCommandDialog save_project_as_dialog_setup() {
    return dialog(FileDialogMode::Save, project_filter(), "project.omf", FileOperationKind::SaveProjectAs);
}

// The name is used as given: no extension is added, so the caller has to include ".dxf".
FileCommandDialog layer_dxf_dialog_setup(std::string default_name) {
    return dialog(FileDialogMode::Save, {"DXF", {"dxf"}}, std::move(default_name), FileOperationKind::ExportLayerDxf);
}

FileCommandDialog project_dxf_dialog_setup() {
    return dialog(FileDialogMode::Save, {"DXF", {"dxf"}}, "project.dxf", FileOperationKind::ExportProjectDxf);
}

FileCommandDialog omf_export_dialog_setup(std::string default_name) {
    return dialog(FileDialogMode::Save, {"Open Mining Format", {"omf"}}, std::move(default_name),
                  FileOperationKind::ExportProjectOmf);
}

// The exported format follows from the path's extension, so the suggested name must carry the
// right one: the stem "pit" with Stl gives "pit.stl". The format must be one of the three
// enumerators, because the name needs a first extension to read.
FileCommandDialog mesh_export_dialog_setup(std::string_view stem, MeshExportFormat format) {
    FileFilter filter;
    switch (format) {
    case MeshExportFormat::Obj: filter = {"Wavefront OBJ", {"obj"}}; break;
    case MeshExportFormat::Stl: filter = {"STL", {"stl"}}; break;
    case MeshExportFormat::Ply: filter = {"PLY", {"ply"}}; break;
    }
    // Built before the filter is moved into the dialog; afterwards its extension list could no
    // longer be relied on.
    std::string name = std::string(stem) + "." + filter.extensions.front();
    return dialog(FileDialogMode::Save, std::move(filter), std::move(name), FileOperationKind::ExportMesh);
}

FileCommandDialog block_model_csv_dialog_setup(std::string default_name) {
    return dialog(FileDialogMode::Save, {"CSV block model", {"csv"}}, std::move(default_name),
                  FileOperationKind::ExportBlockModelCsv);
}

FileCommandDialog viewport_image_dialog_setup() {
    return dialog(FileDialogMode::Save, {"PNG image", {"png"}}, "viewport.png", FileOperationKind::SaveViewportImage);
}

FileCommandDialog engineering_drawing_png_dialog_setup(std::string default_name) {
    return dialog(FileDialogMode::Save, {"PNG image", {"png"}}, std::move(default_name),
                  FileOperationKind::SaveEngineeringDrawing);
}

// For example, DrillholeCsv opens several files with a "csv" filter, CsvBlockModel opens one, and
// AnyFile opens several with the filter list left empty.
FileCommandDialog import_file_dialog_setup(ImportFileKind kind) {
    FileCommandDialog setup;
    setup.options.mode = kind == ImportFileKind::CsvBlockModel ? FileDialogMode::OpenOne : FileDialogMode::OpenSeveral;
    if (auto filter = import_file_filter(kind)) setup.options.filters.push_back(std::move(*filter));
    setup.yields = FileOperationKind::SetImportSources;
    return setup;
}

}  // namespace vantric::app
