// One entry of the application's list of loaded triangulations: the surface shared read-only with jobs and
// the scene caches, the index, face order and edge list built with it, its dataset header and the style the
// project file stores with it. Every path that makes an entry (surface builders, mesh files, project files)
// fills this one record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/dataset_header.h"
#include "model/ids.h"
#include "model/spatial/triangulation_index.h"
#include "model/triangulation/triangulation_mesh.h"

namespace vantric::model::triangulation {

using Rgba = std::array<float, 4>;
using Edge = std::array<std::uint32_t, 2>;

inline constexpr Rgba default_triangulation_color{0.6038f, 0.6038f, 0.6038f, 1.0f};  // sRGB 204 grey
inline constexpr Rgba default_triangulation_line_color{0.05f, 0.08f, 0.1f, 1.0f};

struct LoadedTriangulation {
    TriangulationId id;
    std::string name;
    DatasetHeader header;
    // Absent only in an entry that was never given a surface.
    std::shared_ptr<const TriangulationMesh> mesh;
    std::shared_ptr<const spatial::TriangulationIndex> index;
    // The faces in the order of the Morton key of their plan centroids, which the scene cache cuts into chunks.
    std::shared_ptr<const std::vector<std::uint32_t>> vertex_order;
    std::vector<Edge> edges;  // unique undirected edges of the mesh
    Rgba color = default_triangulation_color;
    Rgba line_color = default_triangulation_line_color;
    std::optional<float> line_weight = 1.0f;
    float raster_opacity = 1.0f;
    std::optional<RasterTextureId> raster_texture_id;  // the raster draped over it
    bool visible = true;

    std::uint64_t vertex_count() const { return mesh ? mesh->vertices().size() : 0; }
    std::uint64_t face_count() const { return mesh ? mesh->faces().size() : 0; }
};

}  // namespace vantric::model::triangulation
