// The point clouds on the GPU: the residency's slot blocks as vertex buffers, each loaded cloud's style
// uniform, and the draw of the resident chunks at the level of detail the screen asks for.
//
// The residency itself (which prefix of which chunk is resident, the slot arena, the upload budget) lives in
// `scene::PointCloudResidency`; this module gives it GPU storage and draws what it holds.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/gpu/gpu.h"
#include "rendering/gpu_records.h"
#include "rendering/projections.h"
#include "rendering/graphics/passes.h"
#include "rendering/scene/point_cloud_residency.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;
struct FrameInputs;
struct ViewportRect;

inline constexpr Vec4 kPointCloudSelectionColor{0.0953f, 0.3662f, 1.0f, 1.0f};

// One loaded cloud's style uniform and what it was last written from.
struct PointCloudStyleEntry {
    platform::gpu::Buffer buffer;          // "Point Cloud Style Uniform"
    platform::gpu::BindGroup bind_group;   // "Point Cloud Style Bind Group"
    const void* points = nullptr;          // the point data the entry was made for
    Vec4 cloud_color{};                    // the cloud's own colour (never the selection colour)
    float point_size = 0.0f;
    std::array<double, 3> written_origin{};
    Vec3 centre_offset{};
    bool colored = false;
    bool selected = false;
};

struct PointCloudGpuCache {
    scene::PointCloudResidency residency;
    // One chunk source per cloud and point data, so that the residency sees the same object while the data stays.
    std::unordered_map<std::uint64_t, std::shared_ptr<const scene::ModelPointChunkSource>> sources;
    std::unordered_map<std::uint64_t, PointCloudStyleEntry> styles;
    std::uint64_t style_writes = 0;  // uniform writes and creations, for the status of the cache
};

// The 48-byte style of a cloud: the selection colour with `options.y` 1 when selected.
PointCloudStyle point_cloud_style(const Vec4& color, float point_size, const Vec3& centre_offset, bool selected);

// Once a frame, after the block-model caches: brings the residency and the style uniforms in line with the
// frame's clouds and records the slot copies into the frame's encoder.
void update_point_cloud_residency(SceneRenderer& renderer, platform::gpu::CommandEncoder& encoder,
                                  const FrameInputs& inputs);

// Points the screen wants of a chunk of box (lo, hi) (scene-relative), `counts[0]` points and that spacing, drawn
// as splats of width `point_size` in a viewport of (width, height) pixels; the largest value when the box
// reaches behind the camera.
std::uint64_t wanted_point_count(const Mat4& view_proj, const CameraAxes& axes, Vec3 lo, Vec3 hi, float width,
                                 float height, float point_size, float spacing, std::uint32_t count0);

// The level a chunk is drawn at for that many wanted points, moving from the level it wanted last frame.
std::uint64_t wanted_level(const scene::LodCounts& counts, std::uint64_t desired_level, std::uint64_t wanted);

// One main-view frame of a resident chunk's drawn count towards the count of level `drawn_level`: a new
// prefix jumps there, a changed target waits a frame, otherwise the count eases (growing with τ = 0.18 s,
// shrinking with τ = 0.08 s, at least one point a frame, a gap above 0.1 s counting as 0.1 s).
void advance_drawn_count(scene::ChunkResidency& record, std::uint64_t drawn_level, scene::Clock::time_point now);

// The resident chunks of the shown clouds. The main view eases the records' drawn counts; a drawing's map asks
// for the level its camera wants and draws each chunk at that level's full count (what is resident of it);
// other views only read the records.
void draw_point_clouds(SceneRenderer& renderer, platform::gpu::RenderPassEncoder& pass, const FrameInputs& inputs,
                       const ViewportRect& viewport, SceneView view);

}  // namespace vantric::rendering::graphics
