// The GPU side of the loaded block models: per model, the instanced cubes of its visible blocks (opaque and
// translucent lists), its outline edges, its style uniforms and, for models drawn translucently, the sparse
// brick volume. The expensive preparation runs on the job workers; the results come back over one-result
// channels that `sync_block_model_gpu_cache` polls once a frame without waiting.
//
// Interface thread only (the jobs own their snapshots and share nothing mutable with the cache).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/one_shot.h"
#include "model/block_model/loaded_block_model.h"
#include "platform/gpu/gpu.h"
#include "rendering/render_log.h"
#include "rendering/scene/block_model_surface.h"
#include "rendering/scene/scene_state.h"

namespace vantric::rendering::scene {

struct BlockVolumeGpu;
struct SparseBrickVolume;

inline constexpr std::string_view kGpuCacheTarget = "Vantric::rendering::scene::gpu_cache";

struct GpuInstanceChunk {
    InstanceChunk cpu;  // kept for picking and for rewriting the grades after a colour change
    platform::gpu::Buffer buffer;  // "Cached Block Model Instances"
    std::uint32_t count = 0;
};

struct GpuEdgeChunk {
    platform::gpu::Buffer buffer;  // "Cached Triangulation Edge Instances"
    std::uint32_t count = 0;
};

struct BlockModelGpuEntry {
    BlockModelGpuEntry();
    ~BlockModelGpuEntry();
    BlockModelGpuEntry(BlockModelGpuEntry&&) noexcept;
    BlockModelGpuEntry& operator=(BlockModelGpuEntry&&) noexcept;

    bool visible = true;
    bool volume_installed = false;
    std::uint64_t volume_key = 0;
    bool surface_installed = false;
    std::uint64_t surface_key = 0;
    std::optional<bm::BlockBox> clip;  // in the instance frame of the installed lists, as last written
    std::unique_ptr<BlockVolumeGpu> volume;
    std::vector<GpuInstanceChunk> opaque_chunks;
    std::vector<GpuInstanceChunk> translucent_chunks;
    // The scene origin the installed instance lists were built for. The style uniform's translation carries
    // the difference to the current origin, so that the cubes stay in place while a rebuild runs.
    bm::Xyz instance_origin{};
    std::vector<GpuEdgeChunk> edges;
    bm::BlockColorRamp table;
    std::optional<std::string> variable;
    // Whether that variable's decoded values were in when the grades were last written: grades written while
    // a choice was pending are all the plain colour and must be written again once the decode arrives.
    bool variable_decoded = true;
    platform::gpu::Buffer style_buffer;  // "Block Model Surface Style Uniform"
    platform::gpu::BindGroup style_bind_group;
    platform::gpu::Buffer edge_style_buffer;  // "Block Model Edge Style Uniform"
    platform::gpu::BindGroup edge_style_bind_group;
    rendering::Vec4 edge_color{};
    float edge_width = 0.0f;
    std::uint64_t hidden_fingerprint = 0;
    bm::Xyz scene_origin{};  // the origin the entry was last built or updated for
    BlockPlacement placement;
    bm::Rgba fallback{};
    bool translucent = false;
    bool faded = false;
    bool hide_empty = true;
    bool boundary_highlights = true;
};

// A received volume: the volume itself, or the marker that its build failed and the model shows cubes.
struct ReadyVolume {
    std::shared_ptr<SparseBrickVolume> volume;  // none: the cube marker
    std::uint64_t key = 0;
};

struct ReadySurface {
    SurfaceBuildLists lists;
    std::uint64_t key = 0;
};

struct VolumeBuild;
using VolumeBuildResult = Result<VolumeBuild>;

struct PendingBuild {
    std::uint64_t key = 0;
};

// Runs a job on the job workers; false when it was refused (it is then dropped unrun).
using JobSubmitter = std::function<bool(std::move_only_function<void()>)>;

struct BlockModelGpuCache {
    BlockModelGpuCache();
    ~BlockModelGpuCache();

    std::unordered_map<std::uint64_t, BlockModelGpuEntry> entries;
    std::unordered_map<std::uint64_t, std::pair<OneShotReceiver<VolumeBuildResult>, std::uint64_t>> pending_volumes;
    std::unordered_map<std::uint64_t, ReadyVolume> ready_volumes;
    std::unordered_map<std::uint64_t, std::pair<OneShotReceiver<Result<SurfaceBuildLists>>, std::uint64_t>>
        pending_surfaces;
    std::unordered_map<std::uint64_t, ReadySurface> ready_surfaces;

    // Where the builds run; without one they run at once on the calling thread.
    JobSubmitter submit;
    // Volumes with more cell payloads than this keep them in a temporary file (2^27, 256 MiB).
    std::uint64_t cell_memory_limit = 134217728;
    // The most a volume's cell pool may be sized from before 60 % of it is taken (128 MiB); a volume with more
    // bricks that can need their cells streams them through that pool.
    std::uint64_t volume_pool_cap = 134217728;
    // Counts of the builds started, for the status line and tests.
    std::uint64_t surface_builds_started = 0;
    std::uint64_t volume_builds_started = 0;
    // Queue writes of styles and instance grades that failed (each is also reported on the console).
    std::uint64_t failed_gpu_writes = 0;
    // This frame records the scene afresh on a multiple of 8: the streamed volumes mark the bricks their rays
    // use, and the usage is read back after the submission.
    bool feedback_frame = false;
    // Raised whenever what the passes draw changed (an install, a restyle, a dropped entry).
    std::uint64_t revision = 0;

    bool building() const { return !pending_volumes.empty() || !pending_surfaces.empty(); }
};

// What one frame's sync reads besides the model list.
struct BlockModelSyncInputs {
    const platform::gpu::Device* device = nullptr;
    const platform::gpu::Queue* queue = nullptr;
    bm::Xyz scene_origin{};
    std::span<const bm::LoadedBlockModel> models;
    float edge_line_width = 1.0f;  // pixels
    SceneItemSets items;
    bool show_wireframes = false;
    bool boundary_highlights = true;
    bool slice_view_active = false;
    const platform::gpu::BindGroupLayout* style_layout = nullptr;
    const platform::gpu::BindGroupLayout* volume_layout = nullptr;
    const platform::gpu::BindGroupLayout* edge_style_layout = nullptr;
    const rendering::RenderLog* log = nullptr;
};

// Brings the cache in line with the loaded models: drops entries of unloaded models, receives finished
// builds, starts the builds whose keys changed, and installs, restyles and rewrites what changed.
void sync_block_model_gpu_cache(BlockModelGpuCache& cache, const BlockModelSyncInputs& inputs);

// Whether a model is drawn as a sparse brick volume rather than as cubes.
bool use_volume_rendering(const bm::LoadedBlockModel& model, bool translucent_or_faded, bool slice_view_active);

// The model has an active variable whose colours include a translucent one, or a translucent fallback colour
// that some block can show.
bool block_model_translucent(const bm::LoadedBlockModel& model, const bm::BlockColorRamp& table);

// The key of what the volume's structure depends on: the variable, the hide switch and where the colour table
// turns visible or invisible. Colours alone leave it unchanged (they are applied by restyling).
std::uint64_t block_volume_cache_key(const bm::LoadedBlockModel& model, const bm::BlockColorRamp& table);

// What a model's block surface was built for besides the model itself.
struct BlockSurfaceKeyInputs {
    bm::Xyz scene_origin{};  // the instances are relative to it
    bool faded = false;
    bool translucent = false;
    std::uint64_t hidden_blocks_fingerprint = 0;  // which blocks the colouring hides
};

// Equal keys need no rebuild of the model's block surface: the origin, the faded and translucent classes, the
// hidden blocks, a clip box that narrows the model, whether the active variable's values are decoded and, for a
// faded or translucent model, the variable and where its colours turn visible (`kVisibleBlockAlpha`) or
// opaque (`kOpaqueBlockAlpha`). Colours enter only as those classes, so recolouring alone keeps the key.
std::uint64_t block_surface_cache_key(const BlockSurfaceKeyInputs& inputs, const bm::LoadedBlockModel& model);

// (boundary, visible) steps of the colour table.
std::vector<std::pair<float, bool>> colour_visibility_steps(const bm::BlockColorRamp& table);

// The style uniform of the cube form for instances built at `instance_origin`, drawn at `scene_origin`.
rendering::BlockModelStyle block_model_style(const bm::LoadedBlockModel& model, const bm::BlockColorRamp& table,
                                            const std::optional<bm::BlockBox>& clip_in_instance_frame,
                                            const bm::Xyz& instance_origin, const bm::Xyz& scene_origin, bool faded);

// The clip box minus the anchor of `origin`, when the clip box narrows the model.
std::optional<bm::BlockBox> clip_box_in_instance_frame(const bm::Xyz& origin, const bm::LoadedBlockModel& model);

// The uploaded form of a chunk; none for an empty chunk or one above the device's buffer limit (logged).
std::optional<GpuInstanceChunk> upload_instance_chunk(const platform::gpu::Device& device, InstanceChunk chunk,
                                                      const rendering::RenderLog* log);

}  // namespace vantric::rendering::scene
