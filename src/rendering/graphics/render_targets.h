// The render targets of the main view: the multisampled scene colour, the optional main-scene cache and the
// scene depth. Recreated at the surface's size whenever the window is resized.
#pragma once

#include <cstdint>

#include "common/error.h"
#include "platform/gpu/gpu.h"

namespace vantric::rendering::graphics {

struct RenderTarget {
    platform::gpu::Texture texture;
    platform::gpu::TextureView view;
};

// "MSAA Color Target": the surface's size (each side at least 1), the sRGB form of its format.
Result<RenderTarget> create_msaa_color_target(const platform::gpu::Device& device,
                                              const platform::gpu::SurfaceConfiguration& configuration,
                                              std::uint32_t sample_count);

// "Scene Depth Target": Depth32Float, readable by the volume and transparency shaders.
Result<RenderTarget> create_scene_depth_target(const platform::gpu::Device& device, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t sample_count);

// "Main Scene Cache": single-sampled copy source of the finished scene, made only when the surface accepts
// copies into it.
Result<RenderTarget> create_main_scene_cache(const platform::gpu::Device& device,
                                             const platform::gpu::SurfaceConfiguration& configuration);

}  // namespace vantric::rendering::graphics
