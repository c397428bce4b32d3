/*
 * Names a mesh file's triangulation and prepares its data in two stages. `prepare_loaded_mesh`
 * validates raw lists if needed, then shares the mesh as const and derives the index, edges and
 * face order from it. `loaded_triangulation_from_mesh` later moves those results into the list
 * entry without recomputing them.
 */
#include "triangulation/mesh_import.h"

#include <fmt/format.h>

#include "common/utf8_text.h"

namespace vantric::triangulation {

namespace {

// Trailing slashes are ignored: "data/pit.obj/" gives "pit.obj", while a path of slashes alone
// gives an empty view. The result points into `path` and must not outlive it.
std::string_view last_component(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool normal_name(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

Error mesh_read_error(std::string_view path, std::string_view reader_error) {
    return Error(fmt::format("Failed to read {}: {}", path, reader_error));
}

std::string mesh_load_name(std::string_view path) {
    const std::string_view name = last_component(path);
    if (!normal_name(name)) return "Triangulation";
    const auto dot = name.find_last_of('.');
    // "pit.v2.obj" gives "pit.v2", and ".obj" stays whole because its dot is at position 0.
    const std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
    // The cleaned, trimmed text serves just for the blank test; the stem is returned with its own
    // bytes and spaces.
    if (trim_unicode_whitespace(to_valid_utf8(stem)).empty()) return "Triangulation";
    return std::string(stem);
}

Result<LoadedMeshTriangulation> prepare_loaded_mesh(std::string name, std::string path,
                                                    std::vector<model::Vec3> vertices, std::vector<Face> faces,
                                                    JobProgress* progress, const MessageSink& messages) {
    auto mesh = model::triangulation::build_triangulation_mesh(std::move(vertices), std::move(faces));
    // `path` is still intact here because the call above moved the vertex and face lists alone.
    if (!mesh) return mesh_read_error(path, fmt::format("invalid mesh: {}", mesh.error().message()));
    return prepare_loaded_mesh(std::move(name), std::move(path), std::move(*mesh), progress, messages);
}

LoadedMeshTriangulation prepare_loaded_mesh(std::string name, std::string path, TriangulationMesh mesh,
                                            JobProgress* progress, const MessageSink& messages) {
    auto shared = std::make_shared<const TriangulationMesh>(std::move(mesh));
    emit(messages, MessageLevel::Info, session_log_target,
         fmt::format("Loaded triangulation '{}' ({}, {} vertices, {} faces)", name, path, shared->vertices().size(),
                     shared->faces().size()));
    LoadedMeshTriangulation load;
    load.index = std::make_shared<const TriangulationIndex>(model::spatial::build_triangulation_index(*shared));
    if (progress) set_progress_fraction(*progress, 0.84);
    load.edges = model::triangulation::triangulation_unique_edges(shared->faces());
    if (progress) set_progress_fraction(*progress, 0.92);
    load.vertex_order =
        std::make_shared<const std::vector<std::uint32_t>>(model::triangulation::face_order_by_morton_key(*shared));
    if (progress) set_progress_fraction(*progress, 1.0);
    // Moved last, since the steps above read the mesh through `shared`; likewise the log line
    // needs `name` and `path` before they are moved.
    load.mesh = std::move(shared);
    load.name = std::move(name);
    load.path = std::move(path);
    return load;
}

// Empties the handles and edges of `load`, so a finished load can be turned into an entry once.
LoadedTriangulation loaded_triangulation_from_mesh(model::TriangulationId id, std::string unique_name,
                                                   LoadedMeshTriangulation&& load) {
    LoadedTriangulation entry;
    entry.id = id;
    entry.name = std::move(unique_name);
    entry.header = model::dataset_header_from_path(load.path);
    entry.mesh = std::move(load.mesh);
    entry.index = std::move(load.index);
    entry.vertex_order = std::move(load.vertex_order);
    entry.edges = std::move(load.edges);
    return entry;
}

}  // namespace vantric::triangulation
