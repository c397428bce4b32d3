// The file dialogs that the program's file commands open: for each, its filters (caption, then extensions
// in order), its default file name and whether it opens one file, opens several or saves one. No dialog sets
// a title, a start folder or a parent window; those are left to the desktop.
//
// The file commands turn these into `platform::dialogs::FileDialogTask`s whose operation is the request the
// dialog yields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dialogs/file_dialog.h"

namespace vantric::app {


// The kind of source file chosen in the import dialog (one byte, carried through the dialog).
enum class ImportFileKind : std::uint8_t {
    AnyFile = 0,
    OpenMiningFormat = 1,
    Dxf = 2,
    WavefrontObj = 3,
    Stl = 4,
    Ply = 5,
    LidarPointCloud = 6,
    AsciiPointCloud = 7,
    PointCloudData = 8,
    CsvBlockModel = 9,
    DrillholeCsv = 10,
    GeoTiff = 11,
};
inline constexpr std::uint8_t kImportFileKindCount = 12;

// Nothing for a byte outside 0..11.
std::optional<ImportFileKind> import_file_kind_from_byte(std::uint8_t value);

// The mesh format of a mesh export, in the order of the mesh readers' MeshFormat (0 OBJ, 1 STL, 2 PLY).
enum class MeshExportFormat : std::uint8_t { Obj = 0, Stl = 1, Ply = 2 };

// The request each dialog yields, numbered as the file operations are.
enum class FileOperationKind : std::uint8_t {
    NewProjectAt = 0,
    OpenProjects = 1,
    SwitchProject = 2,
    ImportDxfFiles = 3,
    ImportTriangulationFiles = 4,
    ImportPointCloudFiles = 5,
    ImportRasterFiles = 6,
    SetImportSources = 7,
    ExportLayerDxf = 8,
    ExportProjectDxf = 9,
    ExportProjectOmf = 10,
    ExportMesh = 11,
    ExportBlockModelCsv = 12,
    SaveProjectAs = 13,
    SaveViewportImage = 14,
    SaveEngineeringDrawing = 15,
};
inline constexpr std::size_t file_operation_kind_count =
    static_cast<std::size_t>(FileOperationKind::SaveEngineeringDrawing) + 1;

// What one of the dialogs shows, and which request its choice becomes.
struct FileCommandDialog {
    platform::dialogs::FileDialogOptions options;
    FileOperationKind yields = FileOperationKind::NewProjectAt;
};

FileCommandDialog new_project_dialog_setup();
FileCommandDialog open_project_dialog_setup();
FileCommandDialog save_project_as_dialog_setup();
FileCommandDialog layer_dxf_dialog_setup(std::string default_name);
FileCommandDialog project_dxf_dialog_setup();
FileCommandDialog omf_export_dialog_setup(std::string default_name);
// The default name is the stem, ".", and the format's extension.
FileCommandDialog mesh_export_dialog_setup(std::string_view stem, MeshExportFormat format);
FileCommandDialog block_model_csv_dialog_setup(std::string default_name);
FileCommandDialog viewport_image_dialog_setup();
FileCommandDialog engineering_drawing_png_dialog_setup(std::string default_name);
// Kind 0 shows no filter; kind 9 (a CSV block model) opens exactly one file, every other kind several.
FileCommandDialog import_file_dialog_setup(ImportFileKind kind);

// The import dialog's filter for a kind; nothing for kind 0.
std::optional<platform::dialogs::FileFilter> import_file_filter(ImportFileKind kind);

}  // namespace vantric::app
