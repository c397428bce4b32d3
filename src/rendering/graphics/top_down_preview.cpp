/*
 * Sets up the detached preview for a window: a surface, a configuration compatible with the main
 * view, the view's own camera and targets, and the marker's pipeline and buffer. The surface comes
 * first because its capabilities decide the configuration, and it is configured before anything is
 * drawn to it. Any failing step returns its error and the partly built preview is released.
 */
#include "rendering/graphics/top_down_preview.h"

#include <algorithm>
#include <span>

#include "platform/window/window.h"
#include "rendering/graphics/renderer.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;

Result<gpu::SurfaceConfiguration> choose_preview_surface_configuration(const gpu::SurfaceCapabilities& capabilities,
                                                                       const gpu::SurfaceConfiguration& main,
                                                                       std::uint32_t width, std::uint32_t height) {
    // The preview is drawn by the same scene passes as the main view, so another format cannot be
    // substituted here.
    if (std::find(capabilities.formats.begin(), capabilities.formats.end(), main.format) == capabilities.formats.end())
        return fail("top-down window does not support the main viewport format");
    if (capabilities.present_modes.empty()) return fail("top-down window has no present mode");
    if (capabilities.alpha_modes.empty()) return fail("top-down window has no alpha mode");
    gpu::SurfaceConfiguration configuration;
    configuration.usage = gpu::TextureUsage::RenderAttachment;
    configuration.format = main.format;
    // A window can report a side of 0, for example while minimised, and a surface cannot be
    // configured with that.
    configuration.width = std::max<std::uint32_t>(width, 1);
    configuration.height = std::max<std::uint32_t>(height, 1);
    const bool fifo = std::find(capabilities.present_modes.begin(), capabilities.present_modes.end(),
                                gpu::PresentMode::Fifo) != capabilities.present_modes.end();
    configuration.present_mode = fifo ? gpu::PresentMode::Fifo : capabilities.present_modes.front();
    configuration.desired_maximum_frame_latency = 2;
    configuration.alpha_mode = capabilities.alpha_modes.front();
    // Needed for the sRGB view that draw_top_down_preview creates on each surface texture.
    configuration.view_formats = main.view_formats;
    return configuration;
}

// The window must not be null, as its size is read at once. The renderer must hold the main view's
// state, because its configuration is the model for the preview's.
Result<std::unique_ptr<TopDownPreview>> create_top_down_preview(const SceneRenderer& r,
                                                                std::shared_ptr<platform::window::Window> window) {
    const auto size = window->inner_size();
    auto preview = std::make_unique<TopDownPreview>();
    preview->width = std::max<std::uint32_t>(size.width, 1);
    preview->height = std::max<std::uint32_t>(size.height, 1);
    const auto native = platform::window::native_handle(*window);
    if (!native) return fail("the preview window has no native window for a surface");
    preview->surface = VANTRIC_TRY(r.instance.create_surface(surface_handle(*native)));
    const auto capabilities = r.adapter.surface_capabilities(preview->surface);
    preview->configuration = VANTRIC_TRY(
        choose_preview_surface_configuration(capabilities, r.surface_configuration, preview->width, preview->height));
    VANTRIC_TRY(preview->surface.configure(r.device, preview->configuration));

    VANTRIC_TRY(make_preview_view_state(r, preview->view, preview->width, preview->height, "Top-down preview camera",
                                        "Top-down preview camera bind group"));
    // The slice overlay is drawn in the sRGB form of the main format, like the scene.
    preview->overlay = VANTRIC_TRY(create_slice_overlay_pipeline(r, gpu::srgb_form(r.surface_configuration.format)));
    // Room for one vertex, matching the initial overlay_capacity of 1; the first larger marker
    // replaces the buffer.
    preview->overlay_buffer = VANTRIC_TRY(r.device.create_buffer(
        {"Top-down slice overlay", sizeof(scene::OverlayVertex), gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst}));
    // Handed over last. TopDownPreview declares the window before the surface, so the surface is
    // destroyed first and does not outlast this reference to its window.
    preview->window = std::move(window);
    preview->window->request_redraw();
    return preview;
}

}  // namespace vantric::rendering::graphics
