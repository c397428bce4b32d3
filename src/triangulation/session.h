// The record every surface builder hands back and the pure steps by which it becomes an entry of the list of
// loaded triangulations (naming and default style; the app gives the id). The entry itself is the model's
// `LoadedTriangulation`; installing it into the application state is the interface thread's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"
#include "model/ids.h"
#include "model/spatial/triangulation_index.h"
#include "model/triangulation/loaded_triangulation.h"
#include "model/triangulation/triangulation_mesh.h"
#include "model/vector_math.h"

namespace vantric::triangulation {

using model::Vec2;
using model::Vec3;
using model::triangulation::Edge;
using model::triangulation::Face;
using model::triangulation::LoadedTriangulation;
using model::triangulation::Rgba;
using model::triangulation::TriangulationMesh;
using model::triangulation::default_triangulation_color;
using model::triangulation::default_triangulation_line_color;
using model::spatial::TriangulationIndex;

// An open sheet or a fully closed solid.
enum class SurfaceType : std::uint8_t { Surface = 0, SolidClosed = 1 };

// "Surface" or "SolidClosed".
std::string_view surface_type_name(SurfaceType type);

// The result of every triangulation builder job: the mesh and what is derived from it once, in the job.
struct TriangulationBuild {
    std::string name;  // as the job was asked to name it: not yet trimmed or made unique
    std::vector<Edge> edges;
    std::shared_ptr<const TriangulationMesh> mesh;
    std::shared_ptr<const TriangulationIndex> index;
    // The faces in the order of the Morton key of their plan centroids, which the scene cache cuts into
    // chunks.
    std::shared_ptr<const std::vector<std::uint32_t>> vertex_order;
    SurfaceType surface_type = SurfaceType::Surface;
};

// Builds the mesh, its index, its unique edges and its face order. Fails with "Triangulation produced no
// faces" for an empty triangle list, and with the mesh's own errors unchanged.
Result<TriangulationBuild> build_result_triangulation(std::string name, std::vector<Vec3> vertices,
                                                      std::vector<Face> triangles, SurfaceType surface_type);

// What a cut, clip, trim or slice job sends back: the surface with the console line that announces it.
struct TriangulationOperationSuccess {
    TriangulationBuild build;
    std::string summary;
};
using TriangulationOperationResult = Result<TriangulationOperationSuccess>;

// "Triangulation operation failed: {}" with the error's chain.
std::string triangulation_operation_failure_message(const Error& error);

// The name a build joins the list under: the model's unique dataset name (trimmed of white space, "Item" when
// blank, then "{} ({})" with 2, 3, ...) against the names of the entries, compared case-sensitively.
std::string unique_triangulation_name(std::string_view name, std::span<const LoadedTriangulation> list);

// The entry a build becomes under the given id and (already unique) name, with the default style and the
// header of a dataset without a file (revision 1, saved revision 0, loaded). No mesh data is copied.
LoadedTriangulation loaded_triangulation_from_build(model::TriangulationId id, std::string name,
                                                    TriangulationBuild&& build);

// "Created triangulation '{}' ({} vertices, {} faces) from surface type {}".
std::string created_triangulation_message(const LoadedTriangulation& entry, SurfaceType type);

}  // namespace vantric::triangulation
