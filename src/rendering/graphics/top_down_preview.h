// The GPU side of the detached top-down preview: its window's surface, configured like the main one, its own
// render targets, the camera uniform it is drawn with and the buffer of its slice overlay.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/error.h"
#include "platform/gpu/gpu.h"
#include "rendering/graphics/slice_preview.h"

namespace vantric::platform::window {
class Window;
}

namespace vantric::rendering::graphics {

struct SceneRenderer;

struct TopDownPreview {
    std::shared_ptr<platform::window::Window> window;
    platform::gpu::Surface surface;
    platform::gpu::SurfaceConfiguration configuration;
    // Its own view of the scene: the window's size, the "Top-down preview camera" buffer and bind group, the
    // colour and depth targets; swapped in while it is drawn.
    PerViewState view;
    SliceOverlayPipeline overlay;              // for the sRGB form of the surface format
    platform::gpu::Buffer overlay_buffer;      // "Top-down slice overlay"
    std::uint32_t overlay_capacity = 1;        // vertices
    std::vector<scene::OverlayVertex> vertex_scratch;
    std::uint32_t width = 1, height = 1;
};

// The preview surface's configuration: the main surface's format, which the preview surface must offer
// ("top-down window does not support the main viewport format"); Fifo when offered, else the first present mode
// ("top-down window has no present mode"); the first alpha mode ("top-down window has no alpha mode"); the size
// of the window, each side at least 1; the main configuration's view formats.
Result<platform::gpu::SurfaceConfiguration> choose_preview_surface_configuration(
    const platform::gpu::SurfaceCapabilities& capabilities, const platform::gpu::SurfaceConfiguration& main,
    std::uint32_t width, std::uint32_t height);

// Makes the preview for a window whose surface the renderer's instance can create: surface, configuration,
// camera buffer and bind group, colour and depth targets, the slice overlay's pipeline and buffer, in that
// order. The window is asked for a redraw when everything exists.
Result<std::unique_ptr<TopDownPreview>> create_top_down_preview(const SceneRenderer& renderer,
                                                                std::shared_ptr<platform::window::Window> window);

// A new size of the preview window: the surface is configured again and the targets are made anew; a side of 0
// changes nothing. The window is asked for a redraw.
Status resize_preview_targets(SceneRenderer& renderer, std::uint32_t width, std::uint32_t height);

// The window's next image: the scene from above centred on `centre` (x, y, base z) with half-height
// `half_height`, the slice marker over it, presented. The main view is untouched. A texture the surface cannot
// give is returned as its error kind for the caller to handle; nothing is drawn then.
std::optional<platform::gpu::SurfaceErrorKind> draw_top_down_preview(SceneRenderer& renderer,
                                                                     const FrameInputs& inputs,
                                                                     std::array<double, 3> centre,
                                                                     double half_height);

}  // namespace vantric::rendering::graphics
