// The GPU side of the detached top-down preview: its window's surface, configured like the main one, its own
// render targets, the camera uniform it is drawn with and the buffer of its slice overlay.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "common/error.h"
#include "platform/gpu/gpu.h"
#include "rendering/graphics/camera.h"
#include "rendering/graphics/render_targets.h"

namespace vantric::platform::window {
class Window;
}

namespace vantric::rendering::graphics {

struct SceneRenderer;

struct TopDownPreview {
    std::shared_ptr<platform::window::Window> window;
    platform::gpu::Surface surface;
    platform::gpu::SurfaceConfiguration configuration;
    RenderTarget msaa_target;
    RenderTarget depth_target;
    platform::gpu::Buffer camera_buffer;         // "Top-down preview camera"
    platform::gpu::BindGroup camera_bind_group;  // "Top-down preview camera bind group"
    platform::gpu::TextureFormat overlay_format = platform::gpu::TextureFormat::Undefined;
    platform::gpu::Buffer overlay_buffer;  // "Top-down slice overlay"
    std::uint32_t width = 1, height = 1;
    // The view from above: orthographic, near -1000, far 1000, half-height 1, with the main view's perspective
    // defaults kept for when the view kind changes.
    ProjectionParams projection;
    double near_clip_limit = 0.25;
    double max_clip_span = 150000.0;
};

// The preview surface's configuration: the main surface's format, which the preview surface must offer
// ("top-down window does not support the main viewport format"); Fifo when offered, else the first present mode
// ("top-down window has no present mode"); the first alpha mode ("top-down window has no alpha mode"); the size
// of the window, each side at least 1; the main configuration's view formats.
Result<platform::gpu::SurfaceConfiguration> choose_preview_surface_configuration(
    const platform::gpu::SurfaceCapabilities& capabilities, const platform::gpu::SurfaceConfiguration& main,
    std::uint32_t width, std::uint32_t height);

// Makes the preview for a window whose surface the renderer's instance can create: surface, configuration,
// camera buffer and bind group, colour and depth targets, overlay buffer, in that order. The window is asked
// for a redraw when everything exists.
Result<std::unique_ptr<TopDownPreview>> create_top_down_preview(const SceneRenderer& renderer,
                                                                std::shared_ptr<platform::window::Window> window);

}  // namespace vantric::rendering::graphics
