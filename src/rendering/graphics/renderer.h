// Renderer start-up: from the application window (or no window, for offscreen work and tests) to a ready
// SceneRenderer with its device, surface configuration, render targets, camera, pipelines and stream buffers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"
#include "rendering/graphics/camera.h"
#include "rendering/gpu_records.h"
#include "rendering/graphics/pipelines.h"
#include "rendering/render_log.h"
#include "rendering/graphics/render_targets.h"
#include "rendering/graphics/repeated_errors.h"
#include "rendering/graphics/scene_bounds.h"
#include "rendering/draw_order.h"
#include "rendering/stream_buffers.h"
#include "rendering/scene/document.h"
#include "rendering/scene/editor_overlay.h"

namespace vantric::rendering::scene {
struct BlockModelGpuCache;
struct TextSystem;
}

namespace vantric::rendering::graphics {

// Filled in by their own subsystems: the interface renderer and the scene caches (and, beside them, the scene's
// text system). Start-up makes them through the factories of RendererStartup.
struct UiRenderer;
struct SceneCaches;

// What start-up needs of the window-system layer.
struct RendererWindow {
    std::shared_ptr<platform::window::Window> window;  // none: offscreen rendering without a surface
    std::uint32_t width = 0;                           // inner size in physical pixels
    std::uint32_t height = 0;
};

// The window layer's handles of a window in the form the GPU layer makes a surface from.
platform::gpu::NativeSurfaceHandle surface_handle(const platform::window::NativeWindowHandle& window);

// The capabilities of the offscreen stand-in for a surface when there is no window.
platform::gpu::SurfaceCapabilities offscreen_surface_capabilities();

struct RendererStartup {
    RendererWindow window;
    bool validation = false;
    // How the program introduces itself to the GPU driver.
    std::string application_name;
    std::array<std::uint32_t, 3> application_version{};
    RenderLog log;
    // Failures of the frame's own steps already reported (once per object and cause).
    RepeatedErrors repeated_errors;
    platform::gpu::MessageCallback on_validation_message;
    std::function<Result<std::shared_ptr<scene::TextSystem>>()> create_text_system;
    // The window is the one of `window` (none offscreen).
    std::function<Result<std::shared_ptr<UiRenderer>>(const std::shared_ptr<platform::window::Window>& window,
                                                      const platform::gpu::Device& device,
                                                      platform::gpu::TextureFormat interface_format)>
        init_ui_renderer;
    std::function<std::shared_ptr<SceneCaches>()> create_scene_caches;
    // Used instead of a real surface's when there is no window.
    platform::gpu::SurfaceCapabilities offscreen_capabilities = offscreen_surface_capabilities();
};

// The limits requested for the device: the portable defaults, with the 2-D texture size, the storage-buffer
// binding size and the buffer size raised to the adapter's own.
platform::gpu::Limits required_limits(const platform::gpu::Limits& adapter);

// The three adapter lines (and the small-buffer warning) that start-up reports in the console.
void report_adapter(const platform::gpu::AdapterInfo& info, const platform::gpu::Limits& limits, const RenderLog& log);

struct SurfaceChoice {
    platform::gpu::SurfaceConfiguration configuration;
    platform::gpu::TextureFormat scene_format = platform::gpu::TextureFormat::Undefined;      // sRGB form
    platform::gpu::TextureFormat interface_format = platform::gpu::TextureFormat::Undefined;  // linear form
    bool main_scene_caching = false;
};

// Format (sRGB first, then linear 8-bit RGBA/BGRA), present mode (Fifo, else the first), alpha mode (the first),
// usage and the one extra view format, for a surface of that size (each side at least 1).
Result<SurfaceChoice> choose_surface_configuration(const platform::gpu::SurfaceCapabilities& capabilities,
                                                   std::uint32_t width, std::uint32_t height, const RenderLog& log);


struct TopDownPreview;
struct EmbeddedPreview;

// The design-point instances the passes draw (the design-point cache fills them).
struct DesignPointChunk {
    platform::gpu::Buffer instance_buffer;  // PointInstance
    std::uint32_t point_count = 0;
    platform::gpu::Buffer spacing_buffer;   // f32 a point: see `marker_spacing`
};

// The block-model passes' size-dependent targets, made on demand by the passes and dropped on every resize.
struct BlockModelTransparencyTargets {
    RenderTarget accumulation;                     // "Block Model Transparency Accum"
    platform::gpu::BindGroup depth_bind_group;      // the scene depth, for the accumulation and the ray cast
    platform::gpu::BindGroup composite_bind_group;  // the accumulation, for the composite
};
struct BlockModelVolumeTargets {
    RenderTarget low_resolution;  // "Block Model Volume Low-Res Target"
    platform::gpu::Buffer upscale_params;
    platform::gpu::BindGroup upscale_bind_group;
    RenderTarget beam;  // "Block Model Volume Beam Target"
    platform::gpu::BindGroup beam_bind_group;
};
struct BlockModelPassTargets {
    std::optional<BlockModelTransparencyTargets> transparency;
    std::optional<BlockModelVolumeTargets> volume;
};

// Chunks drawn and chunks of shown triangulations in the last main view (the status bar shows them).
struct ChunkStatistics {
    std::uint32_t drawn = 0;
    std::uint32_t total = 0;
};

// Counters of the work the frames did, for the status line and for tests.
struct FrameStatistics {
    std::uint64_t scene_recordings = 0;  // main-view scene passes recorded (into the cache or the surface)
    std::uint64_t cache_copies = 0;      // frames that copied the main scene cache to the surface
    std::uint64_t document_rebuilds = 0;
    std::uint64_t submitted_frames = 0;
};

struct SceneRenderer {
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(SceneRenderer&&) noexcept;
    SceneRenderer& operator=(SceneRenderer&&) noexcept;

    // GPU handles
    platform::gpu::Instance instance;
    platform::gpu::Surface surface;  // empty without a window
    platform::gpu::Adapter adapter;
    platform::gpu::Device device;
    platform::gpu::Queue queue;
    std::shared_ptr<platform::window::Window> window;  // none offscreen

    // Adapter description and limits
    platform::gpu::AdapterInfo adapter_info;
    platform::gpu::Limits adapter_limits;
    platform::gpu::Limits requested_limits;

    platform::gpu::SurfaceConfiguration surface_configuration;
    platform::gpu::TextureFormat scene_format = platform::gpu::TextureFormat::Undefined;
    platform::gpu::TextureFormat interface_format = platform::gpu::TextureFormat::Undefined;
    std::uint32_t sample_count = 4;
    bool main_scene_caching = false;  // the surface can be copied into
    std::array<std::uint32_t, 2> target_size{1, 1};

    // Render targets of the main view; without a window an offscreen texture with both views stands in for the
    // surface.
    RenderTarget msaa_target;
    std::optional<RenderTarget> main_scene_cache;
    RenderTarget depth_target;
    BlockModelPassTargets block_model_targets;
    std::optional<platform::gpu::Texture> offscreen_surface;

    // Camera and grid
    ViewCamera camera;
    CameraUniform camera_uniform;
    platform::gpu::Buffer camera_buffer;
    platform::gpu::BindGroup camera_bind_group;
    GridUniform grid_uniform;
    platform::gpu::Buffer grid_buffer;
    platform::gpu::BindGroup grid_bind_group;
    // The 3-D view's rectangle on the surface, physical pixels.
    ViewportRect viewport_rect;
    // The present clip range (near, far) of the last frame.
    std::optional<std::array<double, 2>> clip_range;

    // The layouts later code makes per-object and per-view bind groups with (the grid's is not kept).
    BindGroupLayouts layouts;
    ScenePipelines pipelines;

    // The per-frame streams' GPU buffers; the document (static stroke chunks, the fill, stroke and text
    // streams with their draw batches and its rebuild gate with `document_dirty`) and the editor overlay and
    // dynamic scene streams (with `overlay_dirty`) keep their CPU side.
    StreamBuffers streams;
    scene::DocumentScene document;
    scene::EditorOverlayScene editor;
    std::vector<DesignPointChunk> design_point_chunks;
    TessellationScratch tessellation;
    DesignPointStyles design_points;

    std::shared_ptr<scene::TextSystem> text;
    std::shared_ptr<UiRenderer> ui;
    std::shared_ptr<SceneCaches> caches;
    // The block models' cubes, edges and volumes (made by the first frame that has a block model).
    std::unique_ptr<scene::BlockModelGpuCache> block_models;
    // Where background preparation of the scene caches runs (the job workers); without it, at once.
    std::function<bool(std::move_only_function<void()>)> submit_job;

    RenderLog log;
    // Failures of the frame's own steps already reported (once per object and cause).
    RepeatedErrors repeated_errors;

    // Frame state.
    // The window is minimised or hidden: no surface texture is asked for until it shows again.
    bool occluded = false;
    float pixels_per_point = 1.0f;
    std::uint64_t frame_counter = 0;
    // The frame fingerprint of the image the main scene cache holds (empty: record the scene).
    std::optional<std::uint64_t> cached_scene_fingerprint;
    // The scene view fingerprint the last idle check stored; a field of its own, so that the idle check and the
    // scene cache never overwrite each other's value.
    std::optional<std::uint64_t> cached_view_fingerprint;
    // Whether the last frame found the scene still streaming (point clouds refining, block models preparing).
    bool scene_streaming = false;
    ChunkStatistics chunk_statistics;
    FrameStatistics statistics;

    // Notifications from the application that something the frame's fingerprints cannot see changed: the next
    // frame rebuilds the document and records the scene.
    bool scene_changed = false;
    bool rebuild_scene_streams = false;
    bool frame_state_stale = false;  // a project switch: the frame's cached state is stale
    // The boxes of what the scene shows, kept for the clip range between frames.
    ViewBoundsCache view_bounds;
    // The dataset-dependent results the frame caches: one value and two counters.
    std::optional<std::uint64_t> dataset_view_cache;
    std::uint32_t dataset_draw_count = 0;
    std::uint32_t dataset_chunk_count = 0;

    // The detached top-down preview window, while it is open.
    std::unique_ptr<TopDownPreview> top_down_preview;
    // The docked top-down preview: made when first shown and kept; the fingerprint of the image it holds; the
    // interface's id of its texture while it is shown (none otherwise).
    std::unique_ptr<EmbeddedPreview> embedded_preview;
    std::optional<std::uint64_t> embedded_preview_fingerprint;
    std::optional<std::uint64_t> embedded_preview_texture;
};

// Sets both dirty flags and forgets the fingerprints and the scene's boxes, so that the next frame rebuilds
// the document, records the scene and refits the clip range.
void invalidate_scene_caches(SceneRenderer& renderer);

// Forgets the results that depend on which datasets are loaded or shown.
void reset_dataset_view_caches(SceneRenderer& renderer);

// Runs start-up to completion; the error carries the chain of what failed (a shader module or pipeline that
// the device rejects included, by name).
Result<SceneRenderer> init_renderer(const RendererStartup& startup);

// Reports a GPU error that no operation captured; the program carries on.
void on_gpu_error(const RenderLog& log, const Error& error);

}  // namespace vantric::rendering::graphics
