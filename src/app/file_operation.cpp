#include "app/file_operation.h"

#include <array>
#include <utility>

#include "common/error.h"

namespace vantric::app {

std::string_view file_operation_name(FileOperationKind kind) {
    static constexpr std::array<std::string_view, std::variant_size_v<FileOperation>> names{
        "NewProjectAt",        "OpenProjects",     "SwitchProject",     "ImportDxfFiles",
        "ImportTriangulationFiles", "ImportPointCloudFiles", "ImportRasterFiles", "SetImportSources",
        "ExportLayerDxf",      "ExportProjectDxf", "ExportProjectOmf",  "ExportMesh",
        "ExportBlockModelCsv", "SaveProjectAs",    "SaveViewportImage", "SaveEngineeringDrawing",
    };
    const auto index = static_cast<std::size_t>(kind);
    if (index >= names.size()) invariant_failure("file operation kind {} is out of range", index);
    return names[index];
}

FileOperation paths_operation(FileOperationKind kind, file_operations::Paths paths, ImportFileKind import_kind) {
    namespace op = file_operations;
    const auto first = [&paths] { return paths.empty() ? op::Path() : std::move(paths.front()); };
    using K = FileOperationKind;
    switch (kind) {
        case K::NewProjectAt: return op::NewProjectAt{first()};
        case K::OpenProjects: return op::OpenProjects{std::move(paths)};
        case K::SwitchProject: return op::SwitchProject{first()};
        case K::ImportDxfFiles: return op::ImportDxfFiles{std::move(paths)};
        case K::ImportTriangulationFiles: return op::ImportTriangulationFiles{std::move(paths)};
        case K::ImportPointCloudFiles: return op::ImportPointCloudFiles{std::move(paths)};
        case K::ImportRasterFiles: return op::ImportRasterFiles{std::move(paths)};
        case K::SetImportSources: return op::SetImportSources{std::move(paths), import_kind};
        case K::SaveViewportImage: return op::SaveViewportImage{first()};
        case K::SaveEngineeringDrawing: return op::SaveEngineeringDrawing{first()};
        default: break;
    }
    invariant_failure("the file operation {} carries more than paths", file_operation_name(kind));
}

}  // namespace vantric::app
