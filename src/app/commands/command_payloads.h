// The payloads of commands, one struct per shape: commands that carry the same values share a shape. Strings
// and lists are owned and move into the handler with the command. Colour maps travel in the model's stored
// form; other records owned elsewhere (import settings, dialog settings) appear here with the fields the
// commands carry.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "app/tool_state.h"
#include "model/block_model/block_model_source.h"
#include "model/block_model/color_transfer_function.h"
#include "model/design_object.h"
#include "model/drill_hole/drill_hole_source.h"
#include "model/ids.h"
#include "model/item_refs.h"
#include "model/stored_color_map.h"

namespace vantric::app::commands {

enum class MeshFormat : std::uint8_t { Obj = 0, Stl = 1, Ply = 2 };

using model::StoredColorStop;
using model::StoredColorTransferFunction;

struct OreFilter {
    std::uint32_t mode = 0;
    double low = 0.0, high = 0.0;
};

// A block model to import: a CSV file with the role the dialog gave each column.
using model::block_model::BlockModelSource;
// The drill holes to import: a bundle of mapped CSV files (or a kind of source that is refused).
using model::drill_hole::DrillHoleSource;

struct TerrainTinSettings {
    std::string name;
    double max_edge_length = 0.0;
    bool budget_by_percentage = true;  // the percentage, else the vertex count caps the surface
    double percentage = 1.0;
    std::uint64_t vertex_count = 0;
    double fill_holes = 0.0;
    std::uint32_t candidate_detail = 2;
    bool adaptive = true;  // the adaptive quadtree sampler, else the uniform grid
};

struct ContourSettings {
    model::TriangulationId surface;
    double major_interval = 10.0, minor_interval = 2.0;
    std::optional<std::pair<double, double>> z_range;
    std::optional<model::LayerId> existing_layer;  // none: a new layer of `new_layer_name`
    std::string new_layer_name;
    std::array<float, 4> major_color{1, 1, 1, 1}, minor_color{1, 1, 1, 1};
};

namespace payload {

struct None {};
struct Tool { ToolKind tool = ToolKind::None; };
struct Flag { bool on = false; };
struct ProjectPath { std::filesystem::path path; };
struct Paths { std::vector<std::filesystem::path> paths; };
struct Raster { model::RasterTextureId id; };
struct PointCloud { model::PointCloudId id; };
struct ImportChoice { std::uint8_t choice = 0; };
struct BlockModelCsv { BlockModelSource source; };
struct ProjectRuntime { std::uint32_t project = 0; };
struct Layer { model::LayerId id; };
struct TriangulationExport { model::TriangulationId id; MeshFormat format = MeshFormat::Obj; };
struct BlockModel { model::BlockModelId id; };
struct LayerName { std::string name; };
struct StandardView { std::uint8_t view = 0; };  // Up, Down, North, South, West, East
struct Settings { AppSettings settings; };
struct Dataset { model::DatasetRef item; };
struct Rename { model::DatasetRef item; std::string name; };
struct Translation { double x = 0.0, y = 0.0, z = 0.0; };
struct Entity { model::ItemKey key; };
struct Section { bool on = false; std::uint8_t section = 0; };  // ItemKind numbering
struct Triangulation { model::TriangulationId id; };
struct Objects { std::vector<model::ObjectId> targets; };
struct ObjectColor { std::vector<model::ObjectId> targets; model::ObjectColor color; };
struct PolylineClosed { std::vector<model::ObjectId> targets; bool closed = false; };
struct ObjectFill { std::vector<model::ObjectId> targets; model::FillStyle fill = model::FillStyle::Clear; };
struct LineWeight { std::vector<model::ObjectId> targets; float weight = 0.0f; };
struct MoveToLayer { std::vector<model::ObjectId> targets; model::LayerId layer; bool copy = false; };
struct AxisValue { std::vector<model::ObjectId> targets; double value = 0.0; std::uint8_t axis = 0; };
struct TextEdit {
    model::ObjectId id;
    std::string content;
    double height = 1.0, rotation = 0.0;
    model::ObjectColor color;
};
struct TriangulationColor { model::TriangulationId id; std::array<float, 4> color{}; };
struct BlockModelVariable { model::BlockModelId id; std::string variable; };
// A block variable's edited colours: bands, a gradient or one colour per category, as the legend edits them.
struct BlockModelRamp { model::BlockModelId id; model::block_model::ColorTransferFunction ramp; };
struct ClipBox { model::BlockModelId id; std::optional<std::array<double, 6>> box; };
struct DrillHoleImport { DrillHoleSource source; };
struct DrillHole { model::DrillHoleId id; };
struct DrillHoleColorField { model::DrillHoleId id; std::optional<std::string> field; };
struct DrillHolePreset { model::DrillHoleId id; std::uint8_t preset = 0; };
struct DrillHoleStops { model::DrillHoleId id; std::vector<StoredColorStop> stops; };
struct DrillHoleCategories { model::DrillHoleId id; std::vector<std::pair<std::string, std::array<float, 4>>> colors; };
struct OptionalDrillHole { std::optional<model::DrillHoleId> id; };
struct Kriging {
    model::DrillHoleId source;
    std::vector<std::string> fields;
    std::string output_name;
    std::array<double, 3> grid_min{}, grid_max{}, block_size{};
    double range = 0.0, sill = 0.0, nugget = 0.0;
    std::uint32_t min_samples = 0, max_samples = 0;
};
struct OreTriangulation { model::BlockModelId id; std::string variable; OreFilter filter; std::string output_name; };
// The offset's parameters: a horizontal distance (its absolute value) and vertical shift, or, when
// `to_elevation` is set, a gradient {gradient, target elevation} in their place; and whether the offset stops
// at the surfaces it meets.
struct OffsetPreview {
    std::vector<model::ObjectId> sources;
    std::optional<std::array<double, 2>> to_elevation;
    double horizontal = 0.0, vertical = 0.0;
    bool drape_to_surfaces = false;
};
struct Relimit { model::ObjectId id; double length = 0.0; std::uint32_t mode = 0; };
struct Axis { std::uint8_t axis = 0; };
struct InsertPoints { std::vector<model::ObjectId> targets; double elevation = 0.0; };
struct TriangulationRequest {
    std::string name;
    std::vector<model::ObjectId> objects;
    std::uint8_t surface_type = 0;  // open surface or solid
    bool weld = false;
};
struct PointCloudTin { model::PointCloudId id; TerrainTinSettings settings; };
struct ClipSurface { std::string output_name; model::TriangulationId surface; model::ObjectId boundary; bool keep_inside = false; };
struct SliceByZ { std::string output_name; model::TriangulationId surface; double z_min = 0.0, z_max = 0.0; };
struct TrimToTopology {
    std::string output_name;
    model::TriangulationId surface, reference;
    bool side = false;
};
struct CutPitShell { std::string output_name; model::TriangulationId topology, pit_shell; };
struct MergeShell {
    std::string output_name;
    model::TriangulationId topology, solid;
    bool two_entities = false, unload_sources = true;
};
struct Contours { ContourSettings settings; };

}  // namespace payload
}  // namespace vantric::app::commands
