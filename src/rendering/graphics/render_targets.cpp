/*
 * Creates the textures a frame is drawn into and replaces them together when the output size
 * changes. The creators share one helper that makes the texture and its view and keeps the
 * descriptor beside them. A resize works on a copy of the surface configuration, builds new
 * targets from it and moves them into the renderer at the end. Without a surface, an offscreen
 * texture stands in for it, and its size is checked against the device first.
 */
#include "rendering/graphics/render_targets.h"

#include <algorithm>
#include <chrono>

#include "rendering/graphics/renderer.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;

namespace {

// The descriptor is moved into the result last, because creating the texture still reads it.
Result<RenderTarget> make(const gpu::Device& device, gpu::TextureDescriptor descriptor,
                          gpu::TextureViewDescriptor view) {
    RenderTarget out;
    out.texture = VANTRIC_TRY(device.create_texture(descriptor));
    out.view = VANTRIC_TRY(out.texture.create_view(view));
    out.descriptor = std::move(descriptor);
    return out;
}

}  // namespace

Result<RenderTarget> create_msaa_color_target(const gpu::Device& device, const gpu::SurfaceConfiguration& configuration,
                                              std::uint32_t sample_count) {
    return make(device,
                {"MSAA Color Target", std::max(configuration.width, 1u), std::max(configuration.height, 1u), 1,
                 sample_count, gpu::srgb_form(configuration.format), gpu::TextureUsage::RenderAttachment},
                {"MSAA Color Target View"});
}

// TextureBinding is added to the attachment use so that shaders can read the depth after it is
// drawn.
Result<RenderTarget> create_scene_depth_target(const gpu::Device& device, std::uint32_t width, std::uint32_t height,
                                               std::uint32_t sample_count) {
    return make(device,
                {"Scene Depth Target", std::max(width, 1u), std::max(height, 1u), 1, sample_count,
                 gpu::TextureFormat::Depth32Float,
                 gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding},
                {"Scene Depth Target View"});
}

// Stored in the surface's own format so that it can be copied to the surface, yet viewed in the
// sRGB form for drawing. It is single-sampled for the same reason.
Result<RenderTarget> create_main_scene_cache(const gpu::Device& device, const gpu::SurfaceConfiguration& configuration) {
    const gpu::TextureFormat srgb = gpu::srgb_form(configuration.format);
    std::vector<gpu::TextureFormat> others;
    // The second format has to be declared only when it differs from the texture's own.
    if (srgb != configuration.format) others.push_back(srgb);
    return make(device,
                {"Main Scene Cache", std::max(configuration.width, 1u), std::max(configuration.height, 1u), 1, 1,
                 configuration.format, gpu::TextureUsage::CopySrc | gpu::TextureUsage::RenderAttachment,
                 std::move(others)},
                {"Main Scene Cache View", srgb});
}

// At 4 samples a pixel counts 8 × 4 + 8 = 40 bytes, so 1920 × 1080 comes to 82,944,000. Widening
// before the multiplication keeps a large image from wrapping in 32 bits.
std::uint64_t offscreen_target_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t sample_count) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    return pixels * (8 * std::uint64_t{sample_count} + 8);
}

Status check_offscreen_target_size(std::uint32_t width, std::uint32_t height, std::uint32_t sample_count,
                                   std::uint32_t max_texture_dimension, std::uint64_t memory_bytes) {
    if (width > max_texture_dimension || height > max_texture_dimension)
        return fail("An image of {} x {} pixels exceeds the device's texture limit of {} pixels a side", width, height,
                    max_texture_dimension);
    const std::uint64_t bytes = offscreen_target_bytes(width, height, sample_count);
    constexpr std::uint64_t mib = 1024 * 1024;
    // A memory size of 0 skips this test. The need is rounded up and the device's figure down, so
    // one byte over 80 MiB reads as 81 against 80 and never as two equal numbers.
    if (memory_bytes != 0 && bytes > memory_bytes)
        return fail("An image of {} x {} pixels needs {} MiB of render targets, more than the device's {} MiB", width,
                    height, (bytes + mib - 1) / mib, memory_bytes / mib);
    return {};
}

Status check_offscreen_target_size(const gpu::Device& device, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t sample_count) {
    return check_offscreen_target_size(width, height, sample_count, device.limits().max_texture_dimension_2d,
                                       device.device_memory_size());
}

Status resize_render_targets(SceneRenderer& r, std::uint32_t width, std::uint32_t height) {
    // An empty size, such as that of a minimised window, keeps the present targets.
    if (width == 0 || height == 0) return {};
    r.camera.last_interaction = std::chrono::steady_clock::now();

    gpu::SurfaceConfiguration c = r.surface_configuration;
    c.width = width;
    c.height = height;
    // The targets are all made before any is replaced, so a failure leaves the renderer's targets as they were.
    std::optional<gpu::Texture> offscreen;
    if (r.surface) {
        VANTRIC_TRY_CONTEXT(r.surface.configure(r.device, c), "Could not reconfigure the surface at {} x {}", width,
                            height);
    } else {
        VANTRIC_TRY(check_offscreen_target_size(r.device, width, height, r.sample_count));
        // CopySrc is added for this texture alone, so the finished image can be copied out; the
        // stored configuration keeps its usage.
        offscreen = VANTRIC_TRY(r.device.create_texture({"Offscreen Surface", width, height, 1, 1, c.format,
                                                        c.usage | gpu::TextureUsage::CopySrc, c.view_formats}));
    }
    RenderTarget msaa = VANTRIC_TRY(create_msaa_color_target(r.device, c, r.sample_count));
    std::optional<RenderTarget> cache;
    // The cache is useful only when the surface can be the destination of a copy, so otherwise it
    // stays empty and caching is switched off below.
    if (gpu::has_flag(c.usage, gpu::TextureUsage::CopyDst))
        cache = VANTRIC_TRY(create_main_scene_cache(r.device, c));
    RenderTarget depth = VANTRIC_TRY(create_scene_depth_target(r.device, width, height, r.sample_count));

    // A view that covered the whole surface keeps covering it; an interface that lays out a smaller view sets
    // its rectangle again in the next frame.
    const ViewportRect whole{0, 0, r.surface_configuration.width, r.surface_configuration.height};
    // Must run before the configuration is replaced, as it compares with the old size. Going from
    // 800 × 600 to 1024 × 768, a view of the full 800 × 600 grows along, while one of 400 × 600
    // stays as it is.
    if (r.viewport_rect == whole) {
        r.viewport_rect = {0, 0, width, height};
        set_camera_viewport(r.camera, r.viewport_rect);
    }
    r.target_size = {width, height};
    r.surface_configuration = c;
    if (offscreen) r.offscreen_surface = std::move(*offscreen);
    r.msaa_target = std::move(msaa);
    r.main_scene_cache = std::move(cache);
    r.main_scene_caching = r.main_scene_cache.has_value();
    // The new cache texture holds no scene yet; a fingerprint kept from the old one could match
    // and pass it off as drawn.
    r.cached_scene_fingerprint.reset();
    r.depth_target = std::move(depth);
    r.block_model_targets = {};
    r.editor.overlay_dirty = true;
    return {};
}

}  // namespace vantric::rendering::graphics
