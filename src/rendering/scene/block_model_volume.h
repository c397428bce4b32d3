// The sparse brick volume of a block model drawn translucently: cell planes per axis, bricks of 8 × 8 × 8
// cells with a dense ordinal for every occupied brick, a 16-bit payload per cell of the occupied bricks (in
// memory, or in an unnamed temporary file for large models), per-brick summaries for the ray cast, and the GPU
// buffers the volume shader reads. Built on a job worker; the GPU side is made and restyled on the interface
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/one_shot.h"
#include "platform/gpu/gpu.h"
#include "rendering/gpu_records.h"
#include "rendering/render_log.h"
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
    std::vector<rendering::Vec4> brick_aggregates;  // per ordinal
    std::vector<rendering::Vec4> super_aggregates;  // left empty
    std::vector<std::uint8_t> varying_flags;       // potentially detailed
    std::vector<std::uint8_t> uniform_flags;
    std::vector<std::uint8_t> mixed_flags;
    std::vector<rendering::Vec3> brick_centres;
    std::uint64_t occupied = 0;
    std::array<std::uint32_t, 3> cells_per_axis{};
    std::array<std::uint32_t, 3> bricks_per_axis{};
    rendering::Vec3 bounds_min{}, bounds_max{};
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
                                    std::span<const std::uint8_t> age, std::span<const rendering::Vec3> centres,
                                    const rendering::Vec3& camera, std::uint32_t ordinal);
// Class, then age, then squared distance under the IEEE total order; smaller first.
bool brick_priority_less(const BrickPriorityKey& a, const BrickPriorityKey& b);

// ---- brick summaries ---------------------------------------------------------------------------------------------

float optical_depth_for_alpha(float alpha);

struct BrickAppearance {
    std::vector<rendering::Vec4> aggregates;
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

// What one brick-usage read-back delivers: the usage words (bit o mod 32 of word o / 32 set when the rays
// sampled brick o), or the text of the mapping failure.
using VolumeUsageReadback = std::expected<std::vector<std::uint32_t>, std::string>;

inline constexpr std::uint32_t kFreeSlot = 0xffffffff;

struct BlockVolumeGpu {
    std::shared_ptr<SparseBrickVolume> volume;
    // Residency: the pool slot of every ordinal (or NOT_RESIDENT_SLOT), the ordinal in every slot (or
    // kFreeSlot), the free slots (taken from the back) and the bricks waiting for a slot, in priority order.
    std::vector<std::uint32_t> slot_of;
    std::vector<std::uint32_t> ordinal_of_slot;
    std::vector<std::uint32_t> free_slots;
    std::deque<std::uint32_t> upload_queue;
    std::uint32_t slots = 1;
    platform::gpu::BindGroup bind_group;  // "Block Model Volume Bind Group"
    platform::gpu::Buffer uniform, x_planes, y_planes, z_planes, cell_pool, brick_table, aggregates, brick_info, usage;
    std::array<rendering::Vec4, 3> scene_to_local{};
    bm::Xyz scene_origin{};  // the origin the rows and the scene bounds were made for
    rendering::Vec3 march_min{}, march_max{};
    rendering::Vec3 scene_min{}, scene_max{};
    // The pool holds every brick that can ever need its cells; otherwise the bricks stream in by priority
    // from what the rays report using.
    bool all_bricks_fit = true;
    // Streaming state: per ordinal the mark of the latest read-back and the read-backs since the last mark
    // (held at 255); the read-back in flight; whether a read-back arrived since the last selection; the local
    // eye of the last selection and how far it may move before the bricks are chosen again.
    std::vector<std::uint8_t> used, age;
    std::optional<OneShotReceiver<VolumeUsageReadback>> usage_receiver;
    bool usage_changed = false;
    // The view has changed since the last feedback frame: frames go on until the rays have reported on the
    // current view, so that a still view does not keep the bricks in view coarse. `feedback_view` is the key of
    // the view the last feedback frame drew.
    bool awaiting_usage = false;
    std::uint64_t feedback_view = 0;
    std::optional<rendering::Vec3> selection_eye;
    float reselect_distance = 1.0f;

    bool feedback() const { return !all_bricks_fit; }
};

struct VolumeGpuInputs {
    const platform::gpu::Device* device = nullptr;
    platform::gpu::Queue* queue = nullptr;
    bm::Xyz scene_origin{};
    const bm::LoadedBlockModel* model = nullptr;
    const platform::gpu::BindGroupLayout* layout = nullptr;
    bool boundary_highlights = true;
    const rendering::RenderLog* log = nullptr;
    // The most the cell pool may take before 60 % of it is used (128 MiB), below the device's limits.
    std::uint64_t pool_cap = 134217728;
};

struct VolumePoolPlan {
    std::uint64_t slots = 1;
    bool all_bricks_fit = true;
    bool operator==(const VolumePoolPlan&) const = default;
};

// The pool of the volume under the device's binding and buffer limits: one slot per potentially detailed
// brick (at least one) when they all fit 60 % of the smaller limit (counted from at most `pool_cap`), else as
// many slots as fit, streamed; or the warning why the model is shown as cubes instead.
Result<VolumePoolPlan> plan_volume_pool(const SparseBrickVolume& volume, std::string_view name,
                                        std::uint64_t binding_limit, std::uint64_t buffer_limit,
                                        std::uint64_t pool_cap = 134217728);

// The GPU resources of the volume, or none when the model is to be shown as cubes (reported).
std::unique_ptr<BlockVolumeGpu> create_block_volume_gpu_buffers(const VolumeGpuInputs& in,
                                                                std::shared_ptr<SparseBrickVolume> volume);
// Recomputes the aggregates, flags and uniform for the model's current colouring and clip box, in place.
void restyle_block_volume(const VolumeGpuInputs& in, BlockVolumeGpu& gpu);
// The 1248-byte uniform.
rendering::BlockVolume write_block_volume_uniform(const bm::LoadedBlockModel& model, const bm::Xyz& scene_origin,
                                                 const BlockVolumeGpu& gpu, bool boundary_highlights);

// ---- brick streaming ---------------------------------------------------------------------------------------------

using IndexWords = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The brick info word of an ordinal: its uniform and mixed-visibility flags and its slot.
std::uint32_t brick_info_word(const BlockVolumeGpu& gpu, std::uint32_t ordinal);
// Chooses the bricks that hold the pool's slots from the local eye: the non-uniform bricks in priority order,
// as many as there are slots. Frees the slots of the bricks no longer chosen and queues the chosen ones
// without a slot. Gives the (ordinal, info word) changes of the freed bricks.
IndexWords select_volume_bricks_lod(BlockVolumeGpu& gpu, const rendering::Vec3& eye);
struct BrickRequests {
    IndexWords placements;  // (slot, ordinal)
    IndexWords info;        // (ordinal, info word)
};
// Gives up to `limit` queued bricks a free slot.
BrickRequests collect_volume_brick_requests(BlockVolumeGpu& gpu, std::size_t limit);
// Marks the bricks of a read-back: used when their bit is set; the age of the others rises.
void apply_volume_usage(BlockVolumeGpu& gpu, std::span<const std::uint32_t> words);
// Takes in the read-back in flight once it has arrived; never blocks. True when usage was received.
bool poll_volume_usage_feedback(BlockVolumeGpu& gpu, const rendering::RenderLog* log);
// Copies the usage buffer into a buffer that is mapped without waiting; the words arrive for
// `poll_volume_usage_feedback`. False (nothing started) when the volume needs no feedback or one is in flight.
bool start_volume_usage_readback(const platform::gpu::Device& device, platform::gpu::Queue& queue, BlockVolumeGpu& gpu);
// The per-frame upkeep of the main view drawing `view_key`: the bricks chosen again when usage arrived or the
// eye moved, and up to 1024 waiting bricks uploaded. True while bricks still wait.
bool upkeep_volume_bricks(platform::gpu::Queue& queue, BlockVolumeGpu& gpu, const rendering::Vec3& local_eye,
                          std::uint64_t view_key, const rendering::RenderLog* log);
// Writes (index, word) pairs into a u32 buffer in runs of consecutive indices.
void upload_volume_ranges_from_vec(platform::gpu::Queue& queue, const platform::gpu::Buffer& buffer, IndexWords pairs,
                                   const rendering::RenderLog* log);

// Whether the volume form is built in this program.
bool volume_rendering_available();

}  // namespace vantric::rendering::scene
