// The render targets of a view that draws the scene: the multisampled colour target, the multisampled depth
// target and, for the main view when the surface can be copied into, the main scene cache that keeps the last
// scene image between frames. The main view's targets follow the window through `resize_render_targets`; the
// offscreen views (previews, drawings, screenshots) make their own with the same makers.
//
// Interface thread only.
#pragma once

#include <cstdint>

#include "common/error.h"
#include "platform/gpu/gpu.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;

// A texture with the descriptor it was made from and its default view.
struct RenderTarget {
    platform::gpu::Texture texture;
    platform::gpu::TextureDescriptor descriptor;
    platform::gpu::TextureView view;
};

// "MSAA Color Target": the configuration's size (a side of 0 made 1), the sRGB form of its format, the given
// sample count, render attachment only. The multisampled colour resolves into an sRGB view of that format.
[[nodiscard]] Result<RenderTarget> create_msaa_color_target(const platform::gpu::Device& device,
                                                            const platform::gpu::SurfaceConfiguration& configuration,
                                                            std::uint32_t sample_count);

// "Scene Depth Target": Depth32Float at that size (a side of 0 made 1), render attachment and texture binding
// (the block-model passes sample it).
[[nodiscard]] Result<RenderTarget> create_scene_depth_target(const platform::gpu::Device& device, std::uint32_t width,
                                                             std::uint32_t height, std::uint32_t sample_count);

// "Main Scene Cache": one sample in the surface's own format (so that it copies into the surface texture),
// copy source and render attachment, with its sRGB form as the one other view format when that differs; its
// view "Main Scene Cache View" is in the sRGB form, which the scene resolves into.
[[nodiscard]] Result<RenderTarget> create_main_scene_cache(const platform::gpu::Device& device,
                                                           const platform::gpu::SurfaceConfiguration& configuration);

// The bytes the targets of one offscreen view of that size take: the multisampled colour and depth targets
// (4 bytes a sample each), the resolved image and the main scene cache (4 bytes a pixel each).
std::uint64_t offscreen_target_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t sample_count);

// Checked before an offscreen view's targets are made: each side within the device's 2-D texture limit and the
// targets' bytes within its memory (a memory size of 0, unknown, is not checked). The error says which limit
// the size breaks.
[[nodiscard]] Status check_offscreen_target_size(std::uint32_t width, std::uint32_t height, std::uint32_t sample_count,
                                                 std::uint32_t max_texture_dimension, std::uint64_t memory_bytes);
[[nodiscard]] Status check_offscreen_target_size(const platform::gpu::Device& device, std::uint32_t width,
                                                 std::uint32_t height, std::uint32_t sample_count);

// Follows the window to its new size in physical pixels. A side of 0 (a minimised window) changes nothing.
// Otherwise the resize counts as a view interaction, the surface is configured at the new size and every target
// is made again, also at an unchanged size; the cached scene image is forgotten and the editor overlay marked
// dirty, so the next frame records the scene. A failure leaves the targets the renderer had and is returned.
[[nodiscard]] Status resize_render_targets(SceneRenderer& renderer, std::uint32_t width, std::uint32_t height);

}  // namespace vantric::rendering::graphics
