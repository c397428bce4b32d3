#include "triangulation/session.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "model/dataset_header.h"

namespace vantric::triangulation {

std::string_view surface_type_name(SurfaceType type) {
    return type == SurfaceType::SolidClosed ? "SolidClosed" : "Surface";
}

Result<TriangulationBuild> build_result_triangulation(std::string name, std::vector<Vec3> vertices,
                                                      std::vector<Face> triangles, SurfaceType surface_type) {
    if (triangles.empty()) return fail("Triangulation produced no faces");
    auto mesh = model::triangulation::build_triangulation_mesh(std::move(vertices), std::move(triangles));
    if (!mesh) return fail(std::move(mesh.error()));
    auto shared = std::make_shared<const TriangulationMesh>(std::move(*mesh));
    TriangulationBuild build;
    build.name = std::move(name);
    // The index, the edge list and the face order read the mesh alone. The index's top splits run on one
    // thread each, so the edge list and the face order go to the other threads meanwhile. The index is built
    // isolated: a thread waiting on one of its splits then takes only the index's own work, where it would
    // otherwise pick up the others' and hold the index back.
    tbb::task_group others;
    others.run([&] {
        tbb::parallel_invoke(
            [&] { build.edges = model::triangulation::triangulation_unique_edges(shared->faces()); },
            [&] {
                build.vertex_order = std::make_shared<const std::vector<std::uint32_t>>(
                    model::triangulation::face_order_by_morton_key(*shared));
            });
    });
    tbb::this_task_arena::isolate([&] {
        build.index = std::make_shared<const TriangulationIndex>(model::spatial::build_triangulation_index(*shared));
    });
    others.wait();
    build.mesh = std::move(shared);
    build.surface_type = surface_type;
    return build;
}

std::string triangulation_operation_failure_message(const Error& error) {
    return fmt::format("Triangulation operation failed: {}", error.chain());
}

std::string unique_triangulation_name(std::string_view name, std::span<const LoadedTriangulation> list) {
    return model::unique_dataset_name(name, [list](std::string_view candidate) {
        return std::any_of(list.begin(), list.end(), [&](const LoadedTriangulation& entry) { return entry.name == candidate; });
    });
}

LoadedTriangulation loaded_triangulation_from_build(model::TriangulationId id, std::string name,
                                                    TriangulationBuild&& build) {
    LoadedTriangulation entry;
    entry.id = id;
    entry.name = std::move(name);
    entry.header = model::build_dataset_header(std::nullopt, std::nullopt);
    entry.mesh = std::move(build.mesh);
    entry.index = std::move(build.index);
    entry.vertex_order = std::move(build.vertex_order);
    entry.edges = std::move(build.edges);
    return entry;
}

std::string created_triangulation_message(const LoadedTriangulation& entry, SurfaceType type) {
    const std::size_t vertices = entry.mesh ? entry.mesh->vertices().size() : 0;
    const std::size_t faces = entry.mesh ? entry.mesh->faces().size() : 0;
    return fmt::format("Created triangulation '{}' ({} vertices, {} faces) from surface type {}", entry.name,
                       vertices, faces, surface_type_name(type));
}

}  // namespace vantric::triangulation
