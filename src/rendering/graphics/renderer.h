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
#include "rendering/graphics/gpu_records.h"
#include "rendering/graphics/pipelines.h"
#include "rendering/graphics/render_log.h"
#include "rendering/graphics/render_targets.h"
#include "rendering/graphics/scene_bounds.h"
#include "rendering/graphics/stream_buffers.h"

namespace vantric::rendering::graphics {

// Filled in by their own subsystems: the text system for text in the scene, the interface renderer and the
// scene caches. Start-up makes them through the factories of RendererStartup.
struct TextSystem;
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
    platform::gpu::MessageCallback on_validation_message;
    std::function<Result<std::shared_ptr<TextSystem>>()> create_text_system;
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

inline constexpr std::uint64_t no_scene_view_fingerprint = ~std::uint64_t{0};

struct TopDownPreview;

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

    // Adapter description and limits
    platform::gpu::AdapterInfo adapter_info;
    platform::gpu::Limits adapter_limits;
    platform::gpu::Limits requested_limits;

    platform::gpu::SurfaceConfiguration surface_configuration;
    platform::gpu::TextureFormat scene_format = platform::gpu::TextureFormat::Undefined;
    platform::gpu::TextureFormat interface_format = platform::gpu::TextureFormat::Undefined;
    std::uint32_t sample_count = 4;
    bool main_scene_caching = false;

    // Render targets; without a window an offscreen texture with both views stands in for the surface.
    RenderTarget msaa_color;
    std::optional<RenderTarget> main_scene_cache;
    RenderTarget scene_depth;
    std::optional<platform::gpu::Texture> offscreen_surface;

    // Camera and grid
    ViewCamera camera;
    CameraUniform camera_uniform;
    platform::gpu::Buffer camera_buffer;
    platform::gpu::BindGroup camera_bind_group;
    platform::gpu::Buffer grid_buffer;
    platform::gpu::BindGroup grid_bind_group;

    // The layouts later code makes per-object bind groups with (camera and grid are not kept).
    BindGroupLayouts layouts;
    ScenePipelines pipelines;

    StreamBuffers streams;
    TessellationScratch tessellation;
    DesignPointStyles design_points;

    std::shared_ptr<TextSystem> text;
    std::shared_ptr<UiRenderer> ui;
    std::shared_ptr<SceneCaches> caches;

    RenderLog log;
    bool scene_changed = false;

    // Scene rebuild state: set by project and dataset changes, read and cleared by the next frame.
    bool rebuild_scene_streams = false;
    bool rebuild_scene = false;
    bool rebuild_scene_overlays = false;
    bool frame_state_stale = false;  // a project switch: the frame's cached state is stale
    std::uint64_t scene_view_fingerprint = no_scene_view_fingerprint;
    // The boxes of what the scene shows, kept for the clip range between frames.
    ViewBoundsCache view_bounds;
    // The dataset-dependent results the frame caches: one value and two counters.
    std::optional<std::uint64_t> dataset_view_cache;
    std::uint32_t dataset_draw_count = 0;
    std::uint32_t dataset_chunk_count = 0;

    // Point-chunk counters of the last frame and whether streaming work is still outstanding.
    std::uint32_t point_chunks_drawn = 0;
    std::uint32_t point_chunks_total = 0;
    bool busy = false;

    // The detached top-down preview window, while it is open.
    std::unique_ptr<TopDownPreview> top_down_preview;
};

// Sets both scene-rebuild flags, forgets the scene-view fingerprint and the scene's boxes, so that the next
// frame recomputes them.
void invalidate_scene_caches(SceneRenderer& renderer);

// Forgets the results that depend on which datasets are loaded or shown.
void reset_dataset_view_caches(SceneRenderer& renderer);

// Runs start-up to completion; the error carries the chain of what failed (a shader module or pipeline that
// the device rejects included, by name).
Result<SceneRenderer> init_renderer(const RendererStartup& startup);

// Reports a GPU error that no operation captured; the program carries on.
void on_gpu_error(const RenderLog& log, const Error& error);

}  // namespace vantric::rendering::graphics
