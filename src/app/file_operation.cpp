/*
 * Builds a table of operation names from the `FileOperation` variant at compile time and refuses
 * to compile unless the variant and `FileOperationKind` agree in number and order. That agreement
 * lets a kind index the table directly when a name is looked up. Operations made of paths alone
 * are built from their kind here too, and a kind that needs more ends in an invariant failure.
 */
#include "app/file_operation.h"

#include <array>
#include <cstddef>
#include <utility>

#include "common/error.h"

namespace vantric::app {

namespace {

// The index pack expands to one `name` per alternative, so entry 7 is the name held by alternative
// 7, SetImportSources.
template <std::size_t... I>
constexpr auto operation_names(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{std::variant_alternative_t<I, FileOperation>::name...};
}
constexpr auto names = operation_names(std::make_index_sequence<std::variant_size_v<FileOperation>>());

template <std::size_t... I>
constexpr bool alternatives_follow_the_kinds(std::index_sequence<I...>) {
    // The fold is true only if every alternative matches its position; exchanging two records in
    // the variant makes it false.
    return ((static_cast<std::size_t>(std::variant_alternative_t<I, FileOperation>::operation_kind) == I) && ...);
}

constexpr bool names_are_unique_and_present() {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) return false;
        // Comparing with earlier names only tests each pair once.
        for (std::size_t j = 0; j < i; ++j)
            if (names[i] == names[j]) return false;
    }
    return true;
}

// The order check walks the variant alone and would miss a kind with no alternative; this count
// catches it. The count comes from the last enumerator, so a kind added after that one must take
// its place there.
static_assert(std::variant_size_v<FileOperation> == file_operation_kind_count, "one operation per kind");
static_assert(alternatives_follow_the_kinds(std::make_index_sequence<std::variant_size_v<FileOperation>>()),
              "alternative i must be the operation of the kind numbered i");
static_assert(names_are_unique_and_present(), "every operation has a name of its own");

}  // namespace

std::string_view file_operation_name(FileOperationKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    // A kind can come from a cast number, so it is tested before it indexes the table.
    if (index >= names.size()) invariant_failure("file operation kind {} is out of range", index);
    return names[index];
}

FileOperation paths_operation(FileOperationKind kind, file_operations::Paths paths, ImportFileKind import_kind) {
    namespace op = file_operations;
    // Moves the first path out, so it may be called once at most for a list; an empty list gives
    // an empty path. From a.omf and b.omf, SwitchProject keeps a.omf and drops the other, while
    // OpenProjects takes both.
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
        // These also need a project, layer, mesh or block model id, or a snapshot, which paths
        // cannot supply, so they fall through to the failure below.
        case K::ExportLayerDxf:
        case K::ExportProjectDxf:
        case K::ExportProjectOmf:
        case K::ExportMesh:
        case K::ExportBlockModelCsv:
        case K::SaveProjectAs: break;
    }
    invariant_failure("the file operation {} carries more than paths", file_operation_name(kind));
}

}  // namespace vantric::app
