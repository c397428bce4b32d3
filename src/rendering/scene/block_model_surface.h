// The block-model cube form, built on the CPU: every block classified against the active colour variable
// (hidden, fallback colour or a normalised value), the blocks whose six faces all touch other drawn blocks
// culled, the rest packed into instance chunks of at most 8192 blocks with their scene bounds, and the
// outline edges of the drawn set.
//
// Everything here is a pure function of a `BlockModelSnapshot`, which the interface thread makes and jobs
// own; the per-block loops run on the data-parallel pool.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "model/block_model/block_coloring.h"
#include "model/block_model/loaded_block_model.h"
#include "rendering/gpu_records.h"

namespace vantric::rendering::scene {

namespace bm = model::block_model;

inline constexpr std::size_t kBlockChunkSize = 8192;
inline constexpr std::size_t kEdgeChunkSize = 65536;
// A block whose colour has at least this alpha is drawn; from the second on it is drawn opaque, below it
// translucent.
inline constexpr float kVisibleBlockAlpha = 0.004f;
inline constexpr float kOpaqueBlockAlpha = 0.98f;

// The model's placement: local to world is rotation (three columns) times local plus translation.
struct BlockPlacement {
    std::array<bm::Xyz, 3> columns{bm::Xyz{1, 0, 0}, bm::Xyz{0, 1, 0}, bm::Xyz{0, 0, 1}};
    bm::Xyz translation{};

    bm::Xyz to_world(const bm::Xyz& p) const;
    // The scene origin in the model's local frame: R^-1 (origin - T) with the cofactor inverse of R.
    bm::Xyz anchor(const bm::Xyz& scene_origin) const;
};

// What the builds read of a model, copied on the interface thread so that jobs never touch the model.
struct BlockModelSnapshot {
    std::string name;
    std::shared_ptr<const bm::BlockGeometry> geometry;
    bm::RenderableBlocks renderable;  // the block list (all blocks, or an explicit list)
    std::uint64_t block_count = 0;
    // The model's own regular grid when its blocks are the cells of one (regular or bricked layouts).
    std::optional<bm::GridIndex> regular_grid;
    bm::Xyz local_min{}, local_max{};
    bm::Dims dims{};
    bool irregular_layout = false;  // the blocks are not the cells of a plain regular grid
    BlockPlacement placement;
    std::optional<bm::BlockBox> clip;  // local; only when it narrows the extent
    bm::Rgba fallback{};
    bool hide_empty = true;
    std::optional<bm::BlockVariableRenderState> render_state;
    bm::BlockColorRamp table;
};

// The placement of a model (its axes and origin).
BlockPlacement block_model_placement(const bm::LoadedBlockModel& model);
// The clip box clamped into the local extent, when it narrows the extent on some side.
std::optional<bm::BlockBox> narrowing_clip_box(const bm::LoadedBlockModel& model);
// Copies what the builds need; the heavy parts stay shared. Decodes the active variable when needed.
BlockModelSnapshot snapshot_block_model(const bm::LoadedBlockModel& model);

// ---- classification ----------------------------------------------------------------------------------------------

// The colour of the table at the normalised value t (the CPU twin of the shaders' ramp lookup).
bm::Rgba sample_block_colour_table(const bm::BlockColorRamp& table, float t);

struct BlockValueClass {
    bool hidden = false;
    float t = -1.0f;  // normalised value in [0, 1], or -1 for the fallback colour
};

// Hidden, fallback colour or a value, by the active variable's decoded value of the block.
BlockValueClass classify_block_value(const std::optional<bm::BlockVariableRenderState>& state,
                                     const bm::BlockColorRamp& table, std::uint64_t block, bool hide_empty);

enum class OpacityClass : std::uint8_t { All = 0, Opaque = 1, Translucent = 2 };

struct SurfaceFilter {
    bool keep = false;
    float value = -2.0f;  // t, -1 fallback, -2 hidden
};

// Whether the block is drawn in a pass of that opacity class, and its grade.
SurfaceFilter filter_block_for_surface(const BlockModelSnapshot& model, std::uint64_t block, OpacityClass pass);

// ---- occupancy -------------------------------------------------------------------------------------------------

struct OccupancyGrid {
    bm::Xyz origin{};
    bm::Xyz inverse_size{};
    bm::Dims counts{};
    std::vector<std::uint64_t> bits;

    bool test(std::uint64_t i, std::uint64_t j, std::uint64_t k) const {
        const std::uint64_t bit = i + (j + k * counts[1]) * counts[0];
        return (bits[bit >> 6] >> (bit & 63)) & 1;
    }
};

struct CellRange {
    std::array<std::uint64_t, 3> lo{}, hi{};  // half-open per axis
};

using QuantizedBoxKey = std::array<std::int64_t, 6>;
struct QuantizedBoxKeyHash {
    std::size_t operator()(const QuantizedBoxKey& key) const;
};

// Which cells the drawn blocks occupy: the model's own grid, a grid derived from the drawn blocks, or the
// quantised boxes of the drawn blocks.
struct BlockOccupancyIndex {
    struct Regular { OccupancyGrid grid; };
    struct Derived { OccupancyGrid grid; };
    struct Keys { std::unordered_set<QuantizedBoxKey, QuantizedBoxKeyHash> keys; };
    std::variant<Regular, Derived, Keys> index;
};

QuantizedBoxKey quantized_box_key(const bm::BlockBox& box);
// The whole cells the box covers (within 1e-4 cell on every bound), or none.
std::optional<CellRange> whole_cell_range(const OccupancyGrid& grid, const bm::BlockBox& box);
// The index of the blocks whose `drawn` byte (one per block-list entry) is set.
BlockOccupancyIndex build_block_occupancy_index(const BlockModelSnapshot& model, const std::vector<std::uint8_t>& drawn);

// Bit f set when face f (0 −X, 1 +X, 2 −Y, 3 +Y, 4 −Z, 5 +Z) of the box has no drawn neighbour.
std::uint8_t exposed_faces(const BlockOccupancyIndex& index, const bm::BlockBox& box);

// ---- instances and edges -----------------------------------------------------------------------------------------

struct InstanceChunk {
    std::vector<rendering::InstanceInput> instances;
    std::vector<std::uint64_t> block_indices;
    rendering::Vec3 bounds_min{}, bounds_max{};  // scene coordinates (relative to the scene origin)
};

// The instance chunks of the blocks drawn in that opacity class, interior blocks culled when asked.
std::vector<InstanceChunk> build_block_model_surface_mesh(const bm::Xyz& scene_origin, const BlockModelSnapshot& model,
                                                          bool cull_interior, OpacityClass pass);

struct SurfaceBuildLists {
    std::vector<InstanceChunk> opaque;
    std::vector<InstanceChunk> translucent;
};

// The job body: faded models draw every block translucent and unculled; translucent models split opaque
// (culled) from translucent blocks; the others draw every block opaque and culled. Any failure of the build
// comes back as "background task panicked: {}".
Result<SurfaceBuildLists> run_block_surface_build(const BlockModelSnapshot& model, const bm::Xyz& scene_origin,
                                                  bool faded, bool translucent);

// The outline of the drawn blocks: every cube edge of a drawn block that borders an exposed face, relative to
// the scene origin, in chunks of at most 65536.
std::vector<std::vector<rendering::EdgeInput>> build_block_model_edge_instances(const bm::Xyz& scene_origin,
                                                                               const BlockModelSnapshot& model);

// The exclusive-or over every hidden block of the SplitMix64 of its index; 0 when none is hidden.
std::uint64_t hidden_blocks_fingerprint(const BlockModelSnapshot& model);

// The grades of the instances recomputed for the model's current colouring (the set of instances is kept).
void refresh_instance_grades(const BlockModelSnapshot& model, InstanceChunk& chunk);

}  // namespace vantric::rendering::scene
