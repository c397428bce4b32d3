#include "rendering/graphics/frame.h"

#include <algorithm>

#include "rendering/graphics/renderer.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;

SceneRenderer::SceneRenderer() = default;
SceneRenderer::~SceneRenderer() = default;
SceneRenderer::SceneRenderer(SceneRenderer&&) noexcept = default;
SceneRenderer& SceneRenderer::operator=(SceneRenderer&&) noexcept = default;

void invalidate_scene_caches(SceneRenderer& renderer) {
    renderer.rebuild_scene = true;
    renderer.rebuild_scene_overlays = true;
    renderer.scene_view_fingerprint = no_scene_view_fingerprint;
    renderer.view_bounds.reset();
}

void reset_dataset_view_caches(SceneRenderer& renderer) {
    renderer.dataset_view_cache.reset();
    renderer.dataset_draw_count = 0;
    renderer.dataset_chunk_count = 0;
}

std::uint8_t render_error_kind(gpu::SurfaceErrorKind kind) {
    switch (kind) {
        case gpu::SurfaceErrorKind::Timeout: return 0;
        case gpu::SurfaceErrorKind::Outdated: return 1;
        case gpu::SurfaceErrorKind::Lost: return 2;
        case gpu::SurfaceErrorKind::OutOfMemory: return 3;
        case gpu::SurfaceErrorKind::Other: return 4;
    }
    return 4;
}

namespace {

std::unexpected<RenderError> other_failure(const Error& error) {
    return std::unexpected(RenderError{4, error.chain()});
}

}  // namespace

std::expected<void, RenderError> render_frame(SceneRenderer& r) {
    gpu::Texture target;
    const bool windowed = static_cast<bool>(r.surface);
    if (windowed) {
        auto acquired = r.surface.get_current_texture();
        if (!acquired)
            return std::unexpected(RenderError{render_error_kind(acquired.error().kind), acquired.error().message});
        target = std::move(acquired->texture);
    } else if (r.offscreen_surface) {
        target = *r.offscreen_surface;
    } else {
        return std::unexpected(RenderError{4, "the renderer has no surface to draw into"});
    }
    auto scene_view = target.create_view({"Surface sRGB View", r.scene_format});
    if (!scene_view) return other_failure(scene_view.error());
    auto encoder = r.device.create_command_encoder("Frame Encoder");
    auto pass = encoder.begin_render_pass(
        {"Render Pass", {{r.msaa_color.view, *scene_view, gpu::LoadOp::Clear, gpu::StoreOp::Discard, frame_clear_color}}});
    pass.end();
    auto commands = encoder.finish();
    if (!commands) return other_failure(commands.error());
    if (auto submitted = r.queue.submit(*commands); !submitted) return other_failure(submitted.error());
    if (windowed) {
        auto presented = r.surface.present();
        if (!presented)
            return std::unexpected(RenderError{render_error_kind(presented.error().kind), presented.error().message});
    }
    return {};
}

Status resize_render_targets(SceneRenderer& r, std::uint32_t width, std::uint32_t height) {
    r.surface_configuration.width = std::max<std::uint32_t>(width, 1);
    r.surface_configuration.height = std::max<std::uint32_t>(height, 1);
    const auto& c = r.surface_configuration;
    if (r.surface) {
        VANTRIC_TRY_CONTEXT(r.surface.configure(r.device, c), "could not reconfigure the surface at {} × {}", c.width,
                            c.height);
    } else {
        r.offscreen_surface = VANTRIC_TRY(r.device.create_texture(
            {"Offscreen Surface", c.width, c.height, 1, 1, c.format, c.usage | gpu::TextureUsage::CopySrc, c.view_formats}));
    }
    r.msaa_color = VANTRIC_TRY(create_msaa_color_target(r.device, c, r.sample_count));
    if (r.main_scene_caching) r.main_scene_cache = VANTRIC_TRY(create_main_scene_cache(r.device, c));
    r.scene_depth = VANTRIC_TRY(create_scene_depth_target(r.device, c.width, c.height, r.sample_count));
    set_camera_viewport(r.camera, {r.camera.viewport.x, r.camera.viewport.y, c.width, c.height});
    // A resize counts as interaction: the volume passes stay at their reduced scale while it goes on.
    r.camera.last_interaction = CameraClock::now();
    return {};
}

}  // namespace vantric::rendering::graphics
