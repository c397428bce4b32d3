// Point-cloud GPU residency: which prefix of each spatial chunk of each loaded cloud lives on the GPU. Every
// chunk's points are ordered so that each level of detail is a prefix (level 0 all points, level 18 the
// shortest); a chunk in view is first given a small prefix and grown towards the level the scene pass asks
// for, within a per-frame upload budget; a chunk that leaves the view gives its slot back at once. Slots are
// cut from shared block buffers by size and reused last in, first out.
//
// The residency logic is independent of the GPU: slot blocks, writes and copies go through `SlotStorage`,
// and a cloud's chunks through `PointChunkSource`, so that the same code serves the renderer and clouds
// generated on the fly.
//
// Interface thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/point_cloud/point_cloud_model.h"

namespace vantric::rendering::scene {

inline constexpr std::size_t kLodLevels = 19;
inline constexpr std::uint64_t kMaxLodLevel = 18;
inline constexpr std::uint64_t kPointUploadBudget = 32ull << 20;
inline constexpr std::uint64_t kSlotBlockBytes = 16ull << 20;
inline constexpr std::uint32_t kMaxSlotsPerBlock = 4096;
inline constexpr std::uint32_t kInitialPrefixPoints = 1024;
inline constexpr float kMinSplatWidth = 1e-6f;

using LodCounts = std::array<std::uint32_t, kLodLevels>;
using Float3 = std::array<float, 3>;

// What the residency needs of one chunk.
struct ResidencyChunk {
    Float3 min{}, max{};  // relative to the cloud's centre
    LodCounts lod_prefix_counts{};  // entry 0: the point count; never increasing
    float spacing = 0.0f;
    std::uint32_t stride = 12;  // bytes a point: 12 plain, 16 coloured
};

// A cloud's chunks and their packed point bytes (every level a prefix).
class PointChunkSource {
public:
    virtual ~PointChunkSource() = default;
    virtual std::size_t chunk_count() const = 0;
    virtual const ResidencyChunk& chunk(std::size_t index) const = 0;
    // Bytes [offset, offset + out.size()) of the chunk's packed points.
    virtual void read(std::size_t index, std::uint64_t offset, std::span<std::byte> out) const = 0;
    // The chunk's runs of points with their boxes, in array order (picking rejects whole runs by them);
    // none when the source keeps no runs, and then every drawn point is looked at.
    virtual std::span<const model::point_cloud::ChunkBlock> blocks(std::size_t) const { return {}; }
    // The chunk's packed points where they lie in memory whole, so that an upload writes them from there;
    // empty when the source makes them on request (then `read` copies them).
    virtual std::span<const std::byte> packed(std::size_t) const { return {}; }
};

// The chunks of a loaded cloud as the point-cloud model built them. One object per point data: the
// residency rebuilds a cloud's entry when it is handed a different one.
class ModelPointChunkSource final : public PointChunkSource {
public:
    explicit ModelPointChunkSource(std::shared_ptr<const model::point_cloud::PointCloudChunks> chunks);
    std::size_t chunk_count() const override { return chunks_.size(); }
    const ResidencyChunk& chunk(std::size_t index) const override { return chunks_[index]; }
    void read(std::size_t index, std::uint64_t offset, std::span<std::byte> out) const override;
    std::span<const model::point_cloud::ChunkBlock> blocks(std::size_t index) const override;
    std::span<const std::byte> packed(std::size_t index) const override;
    const std::shared_ptr<const model::point_cloud::PointCloudChunks>& data() const { return data_; }
    bool colored() const { return data_->has_colors; }

private:
    std::shared_ptr<const model::point_cloud::PointCloudChunks> data_;
    std::vector<ResidencyChunk> chunks_;
};

// Where slot blocks live: the GPU for the renderer, counters for tests.
class SlotStorage {
public:
    virtual ~SlotStorage() = default;
    // A block of that many bytes; its handle is kept by the pool and by every slot cut from it.
    virtual std::shared_ptr<void> create_block(std::uint64_t bytes) = 0;
    virtual void write(const std::shared_ptr<void>& block, std::uint64_t offset, std::span<const std::byte> data) = 0;
    virtual void copy(const std::shared_ptr<void>& from, std::uint64_t from_offset, const std::shared_ptr<void>& to,
                      std::uint64_t to_offset, std::uint64_t bytes) = 0;
};

struct PointSlot {
    std::shared_ptr<void> block;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t block_index = 0;
    std::uint32_t slot_index = 0;
};

struct SlotPool {
    std::vector<std::shared_ptr<void>> blocks;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> free_slots;  // a stack
    std::uint32_t slots_per_block = 1;
};

struct PointBufferArena {
    std::unordered_map<std::uint64_t, SlotPool> pools;  // by slot size in bytes

    // Bytes of every block of every pool.
    std::uint64_t allocated_bytes() const;
};

// Slots per block for a slot size: min(4096, max(1, 16 MiB / size)).
std::uint32_t slots_per_block(std::uint64_t slot_size);
PointSlot allocate_point_slot(PointBufferArena& arena, SlotStorage& storage, std::uint64_t size);
void release_point_slot(PointBufferArena& arena, PointSlot slot);

using Clock = std::chrono::steady_clock;

struct ChunkResidency {
    std::optional<PointSlot> slot;  // absent: not resident
    std::uint64_t slot_level = 0;
    std::uint64_t uploaded_level = 0;
    std::uint64_t desired_level = 0;
    std::uint64_t seen_level = 0;
    Clock::time_point count_changed_at{};
    LodCounts lod_prefix_counts{};
    std::uint32_t drawn_count = 0;
    std::uint32_t target_count = 0;
    Float3 bounds_min{}, bounds_max{};
    float spacing = 0.0f;
};

// One loaded cloud as the frame sees it.
struct ResidencyCloud {
    std::uint64_t id = 0;
    bool visible = true;
    // A new source object means new point data.
    std::shared_ptr<const PointChunkSource> source;
    std::array<double, 3> centre{};
    float point_size = 0.0f;  // splat width in world units
};

struct CachedPointCloud {
    std::vector<ChunkResidency> chunks;
    std::shared_ptr<const PointChunkSource> points;
    Float3 centre_offset{};  // cloud centre minus the scene origin
    std::array<double, 3> centre{};
    float point_size = kMinSplatWidth;  // splat width in world units, at least `kMinSplatWidth`
    bool visible = true;
};

struct PointCloudResidency {
    std::unordered_map<std::uint64_t, CachedPointCloud> clouds;
    PointBufferArena arena;
    std::unordered_set<std::uint64_t> over_limit_chunks;  // (cloud << 32) ^ chunk keys, see `chunk_key`
    bool refining = false;
    // Slots whose contents a recorded copy still reads: given back after the frame's uploads.
    std::vector<PointSlot> pending_release;
    std::vector<std::byte> upload_scratch;  // kept between frames: a frame's uploads fault in no fresh pages
};

inline std::uint64_t chunk_key(std::uint64_t cloud, std::uint64_t chunk) { return (cloud << 32) ^ chunk; }

struct ResidencyFrame {
    std::array<float, 16> view_proj{};  // column-major, scene-origin-relative, depth 0..1
    Float3 camera_position{};           // minus the scene origin
    std::array<double, 3> scene_origin{};
    std::uint64_t max_buffer_size = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t upload_budget = kPointUploadBudget;
    Clock::time_point now{};
    // Reports a chunk whose prefix cannot fit one buffer (whole MiB).
    std::function<void(std::uint64_t mebibytes)> over_limit;
};

struct ResidencyOutcome {
    std::uint64_t uploaded_bytes = 0;
    std::uint64_t copied_bytes = 0;
    std::uint32_t candidates = 0;
    std::uint32_t in_view = 0;
};

// Bytes of the prefix of level `level`: (count × stride) / count0 × count(level).
std::uint64_t prefix_bytes(const ResidencyChunk& chunk, std::uint64_t level);

// One frame of residency management for the frame's clouds.
ResidencyOutcome update_point_cloud_residency(PointCloudResidency& cache, SlotStorage& storage,
                                              std::span<const ResidencyCloud> clouds, const ResidencyFrame& frame);

// Whether a visible cloud's resident chunk still wants frames: finer wanted than uploaded, or its drawn
// count still easing towards its level's count.
bool residency_needs_frames(const PointCloudResidency& cache);

}  // namespace vantric::rendering::scene
