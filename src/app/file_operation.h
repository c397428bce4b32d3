// The request that a finished file dialog, a confirmation or a command hands to the interface thread: create,
// open or switch a project, import files, set the import dialog's sources, export data, save the project under
// a new name, or write an image or an engineering drawing. Each variant owns its payload; the executor
// consumes it.
//
// The variants are numbered in `FileOperationKind` order: the dialogs name the operation they yield by its
// kind, and the project replacements that the held confirmations keep are the kinds numbered 0 to 2.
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

// Each operation carries its kind and its name. file_operation.cpp checks at compile time that alternative i
// of `FileOperation` is the operation of the kind numbered i and that every name is its own, so that the kind
// and the name of an operation in hand come from the variant. Adding an operation takes its kind in
// `FileOperationKind`, its record here with its place in the variant, and its arm in the executor
// (commands/projects/file_operations.cpp), which does not compile without it.
struct NewProjectAt {
    static constexpr FileOperationKind operation_kind = FileOperationKind::NewProjectAt;
    static constexpr std::string_view name = "NewProjectAt";
    Path path;
};
struct OpenProjects {
    static constexpr FileOperationKind operation_kind = FileOperationKind::OpenProjects;
    static constexpr std::string_view name = "OpenProjects";
    Paths paths;  // in dialog order
};
struct SwitchProject {
    static constexpr FileOperationKind operation_kind = FileOperationKind::SwitchProject;
    static constexpr std::string_view name = "SwitchProject";
    Path path;
};
struct ImportDxfFiles {
    static constexpr FileOperationKind operation_kind = FileOperationKind::ImportDxfFiles;
    static constexpr std::string_view name = "ImportDxfFiles";
    Paths paths;
};
struct ImportTriangulationFiles {
    static constexpr FileOperationKind operation_kind = FileOperationKind::ImportTriangulationFiles;
    static constexpr std::string_view name = "ImportTriangulationFiles";
    Paths paths;
};
struct ImportPointCloudFiles {
    static constexpr FileOperationKind operation_kind = FileOperationKind::ImportPointCloudFiles;
    static constexpr std::string_view name = "ImportPointCloudFiles";
    Paths paths;
};
struct ImportRasterFiles {
    static constexpr FileOperationKind operation_kind = FileOperationKind::ImportRasterFiles;
    static constexpr std::string_view name = "ImportRasterFiles";
    Paths paths;
};
struct SetImportSources {
    static constexpr FileOperationKind operation_kind = FileOperationKind::SetImportSources;
    static constexpr std::string_view name = "SetImportSources";
    Paths paths;
    ImportFileKind kind = ImportFileKind::AnyFile;
};
struct ExportLayerDxf {
    static constexpr FileOperationKind operation_kind = FileOperationKind::ExportLayerDxf;
    static constexpr std::string_view name = "ExportLayerDxf";
    Path path;
    model::LayerId layer;
    std::uint32_t project = 0;
};
struct ExportProjectDxf {
    static constexpr FileOperationKind operation_kind = FileOperationKind::ExportProjectDxf;
    static constexpr std::string_view name = "ExportProjectDxf";
    Path path;
    std::uint32_t project = 0;
};
struct ExportProjectOmf {
    static constexpr FileOperationKind operation_kind = FileOperationKind::ExportProjectOmf;
    static constexpr std::string_view name = "ExportProjectOmf";
    Path path;
    std::shared_ptr<const ProjectSnapshot> snapshot;
};
// The mesh format follows from the path's extension.
struct ExportMesh {
    static constexpr FileOperationKind operation_kind = FileOperationKind::ExportMesh;
    static constexpr std::string_view name = "ExportMesh";
    Path path;
    model::TriangulationId triangulation;
};
struct ExportBlockModelCsv {
    static constexpr FileOperationKind operation_kind = FileOperationKind::ExportBlockModelCsv;
    static constexpr std::string_view name = "ExportBlockModelCsv";
    Path path;
    model::BlockModelId block_model;
};
struct SaveProjectAs {
    static constexpr FileOperationKind operation_kind = FileOperationKind::SaveProjectAs;
    static constexpr std::string_view name = "SaveProjectAs";
    Path path;
    std::uint32_t project = 0;
};
struct SaveViewportImage {
    static constexpr FileOperationKind operation_kind = FileOperationKind::SaveViewportImage;
    static constexpr std::string_view name = "SaveViewportImage";
    Path path;
};
struct SaveEngineeringDrawing {
    static constexpr FileOperationKind operation_kind = FileOperationKind::SaveEngineeringDrawing;
    static constexpr std::string_view name = "SaveEngineeringDrawing";
    Path path;
};

}  // namespace file_operations

using FileOperation =
    std::variant<file_operations::NewProjectAt, file_operations::OpenProjects, file_operations::SwitchProject,
                 file_operations::ImportDxfFiles, file_operations::ImportTriangulationFiles,
                 file_operations::ImportPointCloudFiles, file_operations::ImportRasterFiles,
                 file_operations::SetImportSources, file_operations::ExportLayerDxf,
                 file_operations::ExportProjectDxf, file_operations::ExportProjectOmf, file_operations::ExportMesh,
                 file_operations::ExportBlockModelCsv, file_operations::SaveProjectAs,
                 file_operations::SaveViewportImage, file_operations::SaveEngineeringDrawing>;

// The kind numbered as the alternative the operation holds.
inline FileOperationKind file_operation_kind(const FileOperation& operation) {
    return std::visit([](const auto& held) { return held.operation_kind; }, operation);
}

// The operation's name, such as "OpenProjects".
std::string_view file_operation_name(FileOperationKind kind);
inline std::string_view file_operation_name(const FileOperation& operation) {
    return std::visit([](const auto& held) { return held.name; }, operation);
}

// The operation a dialog of that kind yields for the chosen paths, with the ids and payload its owner
// captured. The paths are kept exactly as given; `SwitchProject` and the single-target kinds take the first.
// Only the kinds whose payload is paths alone (and the import kind) can be built here.
FileOperation paths_operation(FileOperationKind kind, file_operations::Paths paths,
                              ImportFileKind import_kind = ImportFileKind::AnyFile);

}  // namespace vantric::app
