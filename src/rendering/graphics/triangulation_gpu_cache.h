// The GPU form of every loaded triangulation: its faces cut into spatial chunks (vertex and index buffers
// relative to each chunk's centre, an offset uniform and a debug colour per chunk), a surface style and an
// edge style uniform, and the instanced edge segments once the edges are first shown. Built once per surface
// and kept; restyling only rewrites the two style uniforms.
//
// Interface thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string_view>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/one_shot.h"
#include "model/ids.h"
#include "model/vector_math.h"
#include "platform/gpu/gpu.h"
#include "rendering/gpu_records.h"

namespace vantric::model::triangulation {
class TriangulationMesh;
struct LoadedTriangulation;
}  // namespace vantric::model::triangulation

namespace vantric::rendering::scene {
struct SceneItemSets;
}

namespace vantric::rendering {
struct DVec3;
}

namespace vantric::rendering::graphics {

struct SceneRenderer;
struct FrameInputs;
struct ChunkStatistics;

inline constexpr std::string_view kGpuCacheTarget = "Vantric::rendering::scene::gpu_cache";

struct SurfaceChunkGpu {
    platform::gpu::Buffer vertex_buffer;  // SurfaceVertex
    platform::gpu::Buffer index_buffer;   // u32, chunk-local
    std::uint32_t index_count = 0;
    platform::gpu::Buffer debug_style;
    platform::gpu::BindGroup debug_style_bind_group;
    platform::gpu::Buffer offset;
    platform::gpu::BindGroup offset_bind_group;
    Vec3 bounds_min{};  // minus the scene origin
    Vec3 bounds_max{};
};

struct EdgeChunk {
    platform::gpu::Buffer instances;  // EdgeInput
    std::uint32_t instance_count = 0;
};

struct SurfaceChunkData {
    std::uint32_t run = 0;  // the run of the triangle order it was cut from
    std::vector<SurfaceVertex> vertices;
    std::vector<std::uint32_t> indices;
    double centre[3] = {0, 0, 0};  // world
    double min[3] = {0, 0, 0};     // world bounds of the run's vertices
    double max[3] = {0, 0, 0};
};

struct TriangulationGpuEntry {
    // The surface the chunks were built from: a replaced surface under the same id is built again.
    std::weak_ptr<const model::triangulation::TriangulationMesh> mesh;
    // The scene origin the chunks and edges are relative to: a moved origin builds them again.
    std::array<double, 3> origin{};
    std::optional<model::RasterTextureId> raster_binding;
    std::vector<SurfaceChunkGpu> chunks;
    std::vector<EdgeChunk> edges;
    platform::gpu::Buffer surface_style;
    platform::gpu::BindGroup surface_style_bind_group;
    platform::gpu::Buffer edge_style;
    platform::gpu::BindGroup edge_style_bind_group;
    Vec4 surface_color{};
    float raster_opacity = 0.0f;
    Vec4 edge_color{};
    float edge_width = 0.0f;
    // A large surface lands over several frames: the runs of its triangle order are cut a batch at a time (on a
    // worker where the renderer has one) and uploaded as the frames' budget allows. `next_run` is the first run
    // not yet asked for; `cutting` the batch from `cutting_first` still being cut; `cut` the chunks cut and not
    // yet uploaded, in run order.
    std::uint32_t next_run = 0, run_count = 0;
    std::optional<OneShotReceiver<std::vector<SurfaceChunkData>>> cutting;
    std::uint32_t cutting_first = 0;
    std::deque<SurfaceChunkData> cut;
    bool complete() const { return next_run >= run_count && !cutting && cut.empty(); }
};

using TriangulationGpuCache = std::unordered_map<std::uint64_t, TriangulationGpuEntry>;

// ---- the CPU side, pure ------------------------------------------------------------------------------------------

// Triangles per chunk for a device's maximum buffer size: 1 to 100 000.
std::uint32_t chunk_triangle_limit(std::uint64_t max_buffer_size);
// Edges per edge-instance chunk: ⌊min(max buffer size, 64 MiB) / 24⌋, at least 1.
std::uint64_t edge_chunk_size(std::uint64_t max_buffer_size);
// The debug colour of the k-th run of the triangle order (golden-ratio hues).
Vec4 chunk_debug_color(std::uint32_t k);

// Cuts the faces, in `order` (the whole face list in order when empty), into runs of `limit` faces, skipping
// face indices past the faces and faces with a corner past the vertices; every vertex carries the flat normal
// (z ≥ 0) of the one face for which it is the provoking corner.
std::vector<SurfaceChunkData> build_surface_chunks(const model::triangulation::TriangulationMesh& mesh,
                                                   std::span<const std::uint32_t> order, std::uint32_t limit);
// The same for the runs [first_run, end_run) alone.
std::vector<SurfaceChunkData> build_surface_chunks(const model::triangulation::TriangulationMesh& mesh,
                                                   std::span<const std::uint32_t> order, std::uint32_t limit,
                                                   std::size_t first_run, std::size_t end_run);
// The number of runs the faces are cut into.
std::size_t surface_run_count(const model::triangulation::TriangulationMesh& mesh, std::span<const std::uint32_t> order,
                              std::uint32_t limit);

struct EdgeInstances {
    std::vector<std::vector<EdgeInput>> chunks;
    std::uint64_t skipped = 0;  // edges with an index at or past the vertex count
};

// The edge instances (minus the origin, f32) in chunks of `chunk_size` edges, in edge order.
EdgeInstances build_edge_instances(std::span<const std::array<std::uint32_t, 2>> edges,
                                   std::span<const model::Vec3> vertices, const DVec3& origin,
                                   std::uint64_t chunk_size);

// The drawn style of one triangulation in this frame.
struct TriangulationStyle {
    bool draped = false;
    Vec4 surface_color{};
    Vec4 edge_color{};
    float edge_width = 0.0f;  // physical pixels; 0: no edges
};

TriangulationStyle triangulation_style(const model::triangulation::LoadedTriangulation& triangulation,
                                       const scene::SceneItemSets& items,
                                       const std::unordered_set<std::uint64_t>& drapeable_rasters,
                                       float pixels_per_point, bool wireframes);

// ---- the GPU side ------------------------------------------------------------------------------------------------

// Upload of one edge chunk; none for an empty slice or one past the device's buffer limit (logged).
std::optional<EdgeChunk> create_edge_chunk_buffer(SceneRenderer& renderer, std::span<const EdgeInput> instances);

// Replaces `edges` with freshly built chunks of the triangulation's edge list. An edge with an index at or past
// the vertex count is skipped and reported once per triangulation and cause.
void sync_triangulation_edge_instances(SceneRenderer& renderer, std::vector<EdgeChunk>& edges,
                                       const model::triangulation::LoadedTriangulation& triangulation);

// Brings the cache in line with the frame's triangulations: drops entries of unloaded (or replaced) surfaces,
// builds new ones and rewrites the style uniforms that changed.
// How the chunks of surfaces that arrived are cut and uploaded: batches of runs, each batch on all threads of a
// worker (at once without one), and the cut chunks uploaded until the frame's CPU time for it is spent, at
// least one chunk a frame once one is cut. A surface that needs more lands over several
// frames, the picture filling in as its chunks arrive.
struct SurfaceLanding {
    std::chrono::microseconds budget{6000};
    // A run takes a few milliseconds: two at a time keep a batch within the budget, at twice the pace.
    std::size_t runs_per_batch = 2;  // 0: as many as there are threads
};

// Returns whether a surface still has chunks to land.
bool sync_triangulation_gpu_cache(SceneRenderer& renderer, const FrameInputs& inputs,
                                  const std::unordered_set<std::uint64_t>& drapeable_rasters);

// The opaque (alpha ≥ 0.999) or the translucent shown triangulations, chunk by chunk, culled against the
// frame's view; translucent ones back to front. Adds to `statistics`.
void draw_triangulation_surfaces(const SceneRenderer& renderer, platform::gpu::RenderPassEncoder& pass,
                                 const FrameInputs& inputs, bool translucent, ChunkStatistics& statistics);

// The edge instances of the shown triangulations whose edges are on.
void draw_triangulation_edges(const SceneRenderer& renderer, platform::gpu::RenderPassEncoder& pass,
                              const FrameInputs& inputs);

}  // namespace vantric::rendering::graphics
