// The request that a finished file dialog, a confirmation or a command hands to the interface thread: create,
// open or switch a project, import files, set the import dialog's sources, export data, save the project under
// a new name, or write an image or an engineering drawing. Each variant owns its payload; the executor
// consumes it.
//
// The variants are numbered in `FileOperationKind` order (the held confirmations rely on the numbering).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "app/file_command_dialogs.h"
#include "model/ids.h"

namespace vantric::app {

// The owned copy of a project that an OMF export writes; built where project writing lives.
struct ProjectSnapshot;

namespace file_operations {

using Path = std::filesystem::path;
using Paths = std::vector<std::filesystem::path>;

struct NewProjectAt { Path path; };
struct OpenProjects { Paths paths; };  // in dialog order
struct SwitchProject { Path path; };
struct ImportDxfFiles { Paths paths; };
struct ImportTriangulationFiles { Paths paths; };
struct ImportPointCloudFiles { Paths paths; };
struct ImportRasterFiles { Paths paths; };
struct SetImportSources { Paths paths; ImportFileKind kind = ImportFileKind::AnyFile; };
struct ExportLayerDxf { Path path; model::LayerId layer; std::uint32_t project = 0; };
struct ExportProjectDxf { Path path; std::uint32_t project = 0; };
struct ExportProjectOmf { Path path; std::shared_ptr<const ProjectSnapshot> snapshot; };
// The mesh format follows from the path's extension.
struct ExportMesh { Path path; model::TriangulationId triangulation; };
struct ExportBlockModelCsv { Path path; model::BlockModelId block_model; };
struct SaveProjectAs { Path path; std::uint32_t project = 0; };
struct SaveViewportImage { Path path; };
struct SaveEngineeringDrawing { Path path; };

}  // namespace file_operations

using FileOperation =
    std::variant<file_operations::NewProjectAt, file_operations::OpenProjects, file_operations::SwitchProject,
                 file_operations::ImportDxfFiles, file_operations::ImportTriangulationFiles,
                 file_operations::ImportPointCloudFiles, file_operations::ImportRasterFiles,
                 file_operations::SetImportSources, file_operations::ExportLayerDxf,
                 file_operations::ExportProjectDxf, file_operations::ExportProjectOmf, file_operations::ExportMesh,
                 file_operations::ExportBlockModelCsv, file_operations::SaveProjectAs,
                 file_operations::SaveViewportImage, file_operations::SaveEngineeringDrawing>;

inline FileOperationKind file_operation_kind(const FileOperation& operation) {
    return static_cast<FileOperationKind>(operation.index());
}

// The variant's name, such as "OpenProjects".
std::string_view file_operation_name(FileOperationKind kind);
inline std::string_view file_operation_name(const FileOperation& operation) {
    return file_operation_name(file_operation_kind(operation));
}

// The operation a dialog of that kind yields for the chosen paths, with the ids and payload its owner
// captured. The paths are kept exactly as given; `SwitchProject` and the single-target kinds take the first.
// Only the kinds whose payload is paths alone (and the import kind) can be built here.
FileOperation paths_operation(FileOperationKind kind, file_operations::Paths paths,
                              ImportFileKind import_kind = ImportFileKind::AnyFile);

}  // namespace vantric::app
