// The sparse brick volume of a block model drawn translucently: cell planes per axis, bricks of 8 × 8 × 8
// cells with a dense ordinal for every occupied brick, a 16-bit payload per cell of the occupied bricks (in
// memory, or in an unnamed temporary file for large models), per-brick summaries for the ray cast, and the GPU
// buffers the volume shader reads. Built on a job worker; the GPU side is made and restyled on the interface
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/gpu/gpu.h"
#include "rendering/graphics/gpu_records.h"
#include "rendering/graphics/render_log.h"
#include "rendering/scene/block_model_surface.h"

namespace vantric::rendering::scene {

inline constexpr std::uint32_t BRICK_SIZE = 8;
inline constexpr std::uint32_t kBrickCells = 512;
inline constexpr std::string_view kVolumeCacheTarget = "Vantric::rendering::scene::block_model_volume_cache";
// Above this many payloads (256 MiB) the cells live in a temporary file instead of the heap.
inline constexpr std::uint64_t kInMemoryCellLimit = 134217728;

// The payloads of the occupied bricks: an array, or a shared mapping of an unnamed temporary file.
class CellStore {
public:
    CellStore() = default;
    ~CellStore();
    CellStore(CellStore&& other) noexcept;
    CellStore& operator=(CellStore&& other) noexcept;
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    std::span<std::uint16_t> payloads() { return {data_, count_}; }
    std::span<const std::uint16_t> payloads() const { return {data_, count_}; }
    bool mapped() const { return fd_ >= 0; }
    int file_descriptor() const { return fd_; }

private:
    friend Result<CellStore> open_anonymous_cell_file(std::uint64_t count, std::uint64_t in_memory_limit);
    friend Status seal_cell_storage(CellStore& store);
    void release();

    std::vector<std::uint16_t> memory_;
    std::uint16_t* data_ = nullptr;
    std::size_t count_ = 0;
    std::size_t mapped_bytes_ = 0;
    int fd_ = -1;
};

// A store of `count` payloads, every one EMPTY_CELL_PAYLOAD: in memory up to `in_memory_limit` payloads (2^27),
// else in an owner-only temporary file without a name under TMPDIR (default /tmp), given its space before it is
// mapped.
Result<CellStore> open_anonymous_cell_file(std::uint64_t count, std::uint64_t in_memory_limit = kInMemoryCellLimit);
// Flushes a mapped store and makes it read-only.
Status seal_cell_storage(CellStore& store);

struct SparseBrickVolume {
    CellStore cells;
    std::vector<float> x_planes, y_planes, z_planes;
    std::vector<std::uint32_t> brick_table;       // per brick: ordinal or EMPTY_BRICK
    std::vector<std::uint32_t> occupied_bricks;   // per ordinal: brick index
    std::vector<graphics::Vec4> brick_aggregates;  // per ordinal
    std::vector<graphics::Vec4> super_aggregates;  // left empty
    std::vector<std::uint8_t> varying_flags;       // potentially detailed
    std::vector<std::uint8_t> uniform_flags;
    std::vector<std::uint8_t> mixed_flags;
    std::vector<graphics::Vec3> brick_centres;
    std::uint64_t occupied = 0;
    std::array<std::uint32_t, 3> cells_per_axis{};
    std::array<std::uint32_t, 3> bricks_per_axis{};
    graphics::Vec3 bounds_min{}, bounds_max{};
    float reference_cell_length = 1.0f;
    // The local point the planes are measured from (the model's local minimum), so that models far from the
    // local origin keep their f32 precision.
    bm::Xyz plane_offset{};
};

// ---- cell planes -------------------------------------------------------------------------------------------------

// Two f32 plane coordinates are one plane when they differ by at most min(max(4 ulp(a), 1e-4), max(4 ulp(b), 1e-4)).
bool same_plane(float a, float b);
std::vector<float> regular_cell_planes(std::uint64_t n, double start, double end);
void merge_near_equal_planes(std::vector<float>& planes);
// (first plane, step) when the planes are evenly spaced.
std::optional<std::pair<float, float>> detect_uniform_plane_spacing(std::span<const float> planes);
float reference_cell_length(std::span<const float> x, std::span<const float> y, std::span<const float> z);

struct PlaneLookup {
    std::vector<float> planes;
    std::optional<std::pair<float, float>> uniform;  // first plane, inverse step
};
PlaneLookup make_plane_lookup(std::vector<float> planes);
// The index of the plane matching the coordinate, or none.
std::optional<std::uint64_t> find_cell_plane(const PlaneLookup& lookup, float coordinate);

// ---- brick priority ----------------------------------------------------------------------------------------------

// The order in which bricks get or keep a pool slot when more want detail than the pool holds: bricks the ray
// cast just asked for, then resident bricks used in the last three read-backs, then the rest; fresher, then
// nearer first.
struct BrickPriorityKey {
    std::uint32_t brick_class = 2;
    std::uint8_t age = 0;
    float distance_squared = 0.0f;
};
BrickPriorityKey brick_priority_key(std::span<const std::uint8_t> used, std::span<const std::uint32_t> slot,
                                    std::span<const std::uint8_t> age, std::span<const graphics::Vec3> centres,
                                    const graphics::Vec3& camera, std::uint32_t ordinal);
// Class, then age, then squared distance under the IEEE total order; smaller first.
bool brick_priority_less(const BrickPriorityKey& a, const BrickPriorityKey& b);

// ---- brick summaries ---------------------------------------------------------------------------------------------

float optical_depth_for_alpha(float alpha);

struct BrickAppearance {
    std::vector<graphics::Vec4> aggregates;
    std::vector<std::uint8_t> uniform;
    std::vector<std::uint8_t> mixed;
};

// Aggregates, uniform and mixed-visibility flags of every occupied brick under the colour table.
BrickAppearance compute_brick_appearance(const SparseBrickVolume& volume, const bm::BlockColorRamp& table,
                                         const bm::Rgba& fallback);
std::vector<std::uint8_t> compute_potentially_detailed_bricks(const SparseBrickVolume& volume);

struct VolumeBuild {
    std::shared_ptr<SparseBrickVolume> volume;  // none: nothing to draw
    std::uint64_t unaligned_blocks = 0;         // blocks left out because they match no cell planes
};

// The warning for blocks that could not be aligned with the cell planes.
std::string unaligned_blocks_warning(std::uint64_t count);

// The job body: the volume (or nothing to draw) with the count of unaligned blocks, or an error text.
Result<VolumeBuild> build_sparse_brick_volume(const BlockModelSnapshot& model,
                                              std::uint64_t in_memory_limit = kInMemoryCellLimit);

// ---- GPU side ----------------------------------------------------------------------------------------------------

struct BlockVolumeGpu {
    std::shared_ptr<SparseBrickVolume> volume;
    std::vector<std::uint32_t> slot_of;  // per ordinal: pool slot or NOT_RESIDENT_SLOT
    std::uint32_t slots = 1;
    platform::gpu::BindGroup bind_group;  // "Block Model Volume Bind Group"
    platform::gpu::Buffer uniform, x_planes, y_planes, z_planes, cell_pool, brick_table, aggregates, brick_info, usage;
    std::array<graphics::Vec4, 3> scene_to_local{};
    bm::Xyz scene_origin{};  // the origin the rows and the scene bounds were made for
    graphics::Vec3 march_min{}, march_max{};
    graphics::Vec3 scene_min{}, scene_max{};
    bool all_bricks_fit = true;
};

struct VolumeGpuInputs {
    const platform::gpu::Device* device = nullptr;
    platform::gpu::Queue* queue = nullptr;
    bm::Xyz scene_origin{};
    const bm::LoadedBlockModel* model = nullptr;
    const platform::gpu::BindGroupLayout* layout = nullptr;
    bool boundary_highlights = true;
    const graphics::RenderLog* log = nullptr;
};

// The pool slots of the volume (one per potentially detailed brick, at least one) under the device's binding and
// buffer limits, or the warning why the model is shown as cubes instead.
Result<std::uint64_t> plan_volume_pool(const SparseBrickVolume& volume, std::string_view name,
                                       std::uint64_t binding_limit, std::uint64_t buffer_limit);

// The GPU resources of the volume, or none when the model is to be shown as cubes (reported).
std::unique_ptr<BlockVolumeGpu> create_block_volume_gpu_buffers(const VolumeGpuInputs& in,
                                                                std::shared_ptr<SparseBrickVolume> volume);
// Recomputes the aggregates, flags and uniform for the model's current colouring and clip box, in place.
void restyle_block_volume(const VolumeGpuInputs& in, BlockVolumeGpu& gpu);
// The 1248-byte uniform.
graphics::BlockVolume write_block_volume_uniform(const bm::LoadedBlockModel& model, const bm::Xyz& scene_origin,
                                                 const BlockVolumeGpu& gpu, bool boundary_highlights);

// Whether the volume form is built in this program.
bool volume_rendering_available();

}  // namespace vantric::rendering::scene
