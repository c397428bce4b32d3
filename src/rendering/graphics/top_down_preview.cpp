#include "rendering/graphics/top_down_preview.h"

#include <algorithm>
#include <span>

#include "platform/window/window.h"
#include "rendering/graphics/gpu_records.h"
#include "rendering/graphics/renderer.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;

Result<gpu::SurfaceConfiguration> choose_preview_surface_configuration(const gpu::SurfaceCapabilities& capabilities,
                                                                       const gpu::SurfaceConfiguration& main,
                                                                       std::uint32_t width, std::uint32_t height) {
    if (std::find(capabilities.formats.begin(), capabilities.formats.end(), main.format) == capabilities.formats.end())
        return fail("top-down window does not support the main viewport format");
    if (capabilities.present_modes.empty()) return fail("top-down window has no present mode");
    if (capabilities.alpha_modes.empty()) return fail("top-down window has no alpha mode");
    gpu::SurfaceConfiguration configuration;
    configuration.usage = gpu::TextureUsage::RenderAttachment;
    configuration.format = main.format;
    configuration.width = std::max<std::uint32_t>(width, 1);
    configuration.height = std::max<std::uint32_t>(height, 1);
    const bool fifo = std::find(capabilities.present_modes.begin(), capabilities.present_modes.end(),
                                gpu::PresentMode::Fifo) != capabilities.present_modes.end();
    configuration.present_mode = fifo ? gpu::PresentMode::Fifo : capabilities.present_modes.front();
    configuration.desired_maximum_frame_latency = 2;
    configuration.alpha_mode = capabilities.alpha_modes.front();
    configuration.view_formats = main.view_formats;
    return configuration;
}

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

    CameraUniform camera{};
    camera.view_proj = DMat4::identity().to_f32();
    camera.inv_view_proj = DMat4::identity().to_f32();
    camera.viewport = {static_cast<float>(preview->width), static_cast<float>(preview->height), 0.0f, 0.0f};
    const auto uniform_usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst;
    preview->camera_buffer = VANTRIC_TRY(
        r.device.create_buffer_init("Top-down preview camera", uniform_usage, std::as_bytes(std::span(&camera, 1))));
    preview->camera_bind_group = VANTRIC_TRY(r.device.create_bind_group(
        {"Top-down preview camera bind group", r.layouts.camera, {{0, gpu::BufferBinding{preview->camera_buffer}}}}));
    preview->msaa_target = VANTRIC_TRY(create_msaa_color_target(r.device, preview->configuration, r.sample_count));
    preview->depth_target =
        VANTRIC_TRY(create_scene_depth_target(r.device, preview->width, preview->height, r.sample_count));
    // The slice overlay is drawn in the sRGB form of the main format; its pipeline comes with the frame renderer.
    preview->overlay_format = gpu::srgb_form(r.surface_configuration.format);
    preview->overlay_buffer = VANTRIC_TRY(
        r.device.create_buffer({"Top-down slice overlay", 24, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst}));

    preview->projection.aspect = static_cast<double>(preview->width) / static_cast<double>(preview->height);
    preview->projection.clip_near = -1000.0;
    preview->projection.clip_far = 1000.0;
    preview->projection.ortho_half_height = 1.0;
    preview->projection.vertical_fov = 0.6981317007977318;
    preview->projection.perspective = false;
    preview->window = std::move(window);
    preview->window->request_redraw();
    return preview;
}

}  // namespace vantric::rendering::graphics
