#include "rendering/graphics/render_targets.h"

#include <algorithm>

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;

namespace {

Result<RenderTarget> make(const gpu::Device& device, gpu::TextureDescriptor descriptor, std::string view_label) {
    RenderTarget out;
    out.texture = VANTRIC_TRY(device.create_texture(descriptor));
    out.view = VANTRIC_TRY(out.texture.create_view({std::move(view_label)}));
    return out;
}

}  // namespace

Result<RenderTarget> create_msaa_color_target(const gpu::Device& device, const gpu::SurfaceConfiguration& configuration,
                                              std::uint32_t sample_count) {
    return make(device,
                {"MSAA Color Target", std::max(configuration.width, 1u), std::max(configuration.height, 1u), 1,
                 sample_count, gpu::srgb_form(configuration.format), gpu::TextureUsage::RenderAttachment},
                "MSAA Color Target View");
}

Result<RenderTarget> create_scene_depth_target(const gpu::Device& device, std::uint32_t width, std::uint32_t height,
                                               std::uint32_t sample_count) {
    return make(device,
                {"Scene Depth Target", std::max(width, 1u), std::max(height, 1u), 1, sample_count,
                 gpu::TextureFormat::Depth32Float,
                 gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding},
                "Scene Depth Target View");
}

Result<RenderTarget> create_main_scene_cache(const gpu::Device& device, const gpu::SurfaceConfiguration& configuration) {
    return make(device,
                {"Main Scene Cache", std::max(configuration.width, 1u), std::max(configuration.height, 1u), 1, 1,
                 gpu::srgb_form(configuration.format), gpu::TextureUsage::CopySrc | gpu::TextureUsage::RenderAttachment},
                "Main Scene Cache View");
}

}  // namespace vantric::rendering::graphics
