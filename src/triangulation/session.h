// The record every surface builder hands back, and the entry a surface becomes in the list of loaded
// triangulations: their types and the pure steps of joining the list (naming, numbering, default style).
// Installing an entry into the application state is the interface thread's; the functions here are plain.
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
#include "model/triangulation/triangulation_mesh.h"
#include "model/vector_math.h"

namespace vantric::triangulation {

using model::Vec2;
using model::Vec3;
using model::triangulation::Face;
using model::triangulation::TriangulationMesh;
using model::spatial::TriangulationIndex;
using Edge = std::array<std::uint32_t, 2>;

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

// The header every loaded dataset carries.
struct DatasetSource {
    std::optional<std::string> file_name;
    std::optional<std::string> format;
    std::uint64_t revision = 1;
    std::uint64_t saved_revision = 0;
    bool loaded = true;

    // Changed while the revision differs from the saved revision.
    bool is_changed() const { return revision != saved_revision; }
};

// A source at revision 1, saved revision 0, loaded. Without a format, the format is the lower-cased
// extension of the file name (the text after its last dot when that dot is not the first character).
DatasetSource new_dataset_source(std::optional<std::string> file_name, std::optional<std::string> format);

using Rgba = std::array<float, 4>;

inline constexpr Rgba default_triangulation_color{0.6038f, 0.6038f, 0.6038f, 1.0f};  // sRGB 204 grey
inline constexpr Rgba default_triangulation_line_color{0.05f, 0.08f, 0.1f, 1.0f};

// One entry of the list of loaded triangulations.
struct LoadedTriangulation {
    model::TriangulationId id;
    std::string name;
    DatasetSource source;
    std::shared_ptr<const TriangulationMesh> mesh;
    std::shared_ptr<const TriangulationIndex> index;
    std::shared_ptr<const std::vector<std::uint32_t>> vertex_order;
    std::vector<Edge> edges;
    Rgba color = default_triangulation_color;
    Rgba line_color = default_triangulation_line_color;
    std::optional<float> line_weight = 1.0f;
    float raster_opacity = 1.0f;
    std::optional<model::RasterTextureId> raster_texture_id;
    bool visible = true;
};

// The name a dataset joins a list under: trimmed of white space ("Item" when blank), then "{} ({})" with
// 2, 3, ... while an entry of `taken` has exactly that name (case-sensitive).
std::string unique_dataset_name(std::string_view name, std::span<const std::string_view> taken);
std::string unique_triangulation_name(std::string_view name, std::span<const LoadedTriangulation> list);

// The entry a build becomes under the given id and (already unique) name, with the default style and a new
// source (no file, revision 1, saved revision 0, loaded). No mesh data is copied.
LoadedTriangulation loaded_triangulation_from_build(model::TriangulationId id, std::string name,
                                                    TriangulationBuild&& build);

// "Created triangulation '{}' ({} vertices, {} faces) from surface type {}".
std::string created_triangulation_message(const LoadedTriangulation& entry, SurfaceType type);

// Takes the next id from the counter (which only grows), makes the name unique among the list and appends
// the entry; returns it. The interface thread then marks the project changed, makes the entry active and
// selected and logs `created_triangulation_message`.
LoadedTriangulation& append_triangulation_build(std::vector<LoadedTriangulation>& list, std::uint64_t& id_counter,
                                                TriangulationBuild&& build);

}  // namespace vantric::triangulation
