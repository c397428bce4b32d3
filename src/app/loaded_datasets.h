// The loaded datasets as the application shell reads them: triangulations, block models, drill-hole
// collections, point clouds and rasters, each with its visibility, loaded flag and revisions. Their models
// and commands belong to the dataset subsystems, which extend these records; the shell only lists,
// summarises and compares them with the baselines of the last open or save.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/ids.h"
#include "model/triangulation/triangulation_mesh.h"

namespace vantric::app {

struct LoadedTriangulation {
    model::TriangulationId id;
    std::string name;
    std::optional<std::string> source;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    bool visible = true;
    bool loaded = true;  // cleared when unloaded; the entry stays in the list
    std::uint64_t revision = 0;
    std::uint64_t saved_revision = 0;
    std::optional<model::RasterTextureId> draped_raster;
    // The surface, shared read-only with jobs and the scene caches; absent only while nothing is loaded.
    std::shared_ptr<const model::triangulation::TriangulationMesh> mesh;

    std::uint64_t vertex_count() const { return mesh ? mesh->vertices().size() : 0; }
    std::uint64_t face_count() const { return mesh ? mesh->faces().size() : 0; }
};

struct BlockVariable {
    std::string name;
    std::string type_name;           // int, short, float, double, longlong, namedbyte, namedshort, …
    bool excluded_from_coloring = false;
};

// The variables whose type can be coloured, in list order.
std::vector<const BlockVariable*> list_colorable_block_variables(std::span<const BlockVariable> variables);

struct LoadedBlockModel {
    model::BlockModelId id;
    std::string name;
    std::optional<std::string> source;
    std::vector<BlockVariable> variables;
    std::uint64_t block_count = 0;                         // all blocks, when no renderable list is given
    std::optional<std::vector<std::uint64_t>> renderable_blocks;  // indices of the blocks drawn
    bool visible = true;
    bool loaded = true;
    std::uint64_t revision = 0;
    std::uint64_t saved_revision = 0;

    std::uint64_t rendered_block_count() const {
        return renderable_blocks ? renderable_blocks->size() : block_count;
    }
};

struct DrillHoleCollection {
    model::DrillHoleId id;
    std::string name;
    std::optional<std::string> source;
    std::uint64_t hole_count = 0;
    std::uint64_t color_field_count = 0;
    bool visible = true;
    bool loaded = true;
    std::uint64_t revision = 0;
    std::uint64_t saved_revision = 0;
};

struct LoadedPointCloud {
    model::PointCloudId id;
    std::string name;
    std::optional<std::string> source;
    std::uint64_t point_count = 0;
    bool visible = true;
    bool loaded = true;
    std::uint64_t revision = 0;
    std::uint64_t saved_revision = 0;
};

struct LoadedRaster {
    model::RasterTextureId id;
    std::string name;
    std::string label;   // shown beside the pixel size
    std::string detail;  // shown on the line below
    std::optional<std::string> source;
    std::array<std::uint32_t, 2> pixel_size{0, 0};
    bool visible = true;
    bool loaded = true;
    std::uint64_t revision = 0;
    std::uint64_t saved_revision = 0;
};

// Per dataset kind, the (id, revision) pairs of the datasets at the last open or save, in list order.
using DatasetBaseline = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

struct SavedDatasetBaselines {
    DatasetBaseline triangulations;
    DatasetBaseline block_models;
    DatasetBaseline drill_holes;
    DatasetBaseline point_clouds;
    DatasetBaseline rasters;
};

}  // namespace vantric::app
