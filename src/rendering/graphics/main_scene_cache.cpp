/*
 * Decides per frame whether the main view is drawn again or taken from the cached image. The
 * inputs and the camera uniform are hashed into one number, and a number equal to the stored one
 * lets the scene passes be left out unless the caller forces them or reports streaming. The caller
 * asks scene_still_streaming itself and passes the answer in.
 */
#include "rendering/graphics/main_scene_cache.h"

#include <algorithm>

#include "model/siphash.h"
#include "rendering/graphics/block_model_passes.h"
#include "rendering/graphics/fingerprints.h"
#include "rendering/graphics/passes.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_caches.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;
using model::SipHasher13;

std::uint64_t frame_fingerprint(const SceneRenderer& r, const FrameInputs& inputs) {
    SipHasher13 h;
    h.write_u64(graphics::scene_view_fingerprint(inputs));
    for (const auto& collection : inputs.drill_holes) {
        // The dataset counts by its address; its contents are not read here.
        h.write_u64(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(collection.dataset.get())));
        h.write_u8(collection.visible ? 1 : 0);
        const auto& color = collection.color;
        // The presence flag comes before the text, so switching a field on or off changes the hash
        // by itself.
        h.write_u64(color.active_field ? 1 : 0);
        if (color.active_field) h.write_text(*color.active_field);
        h.write_u8(color.smooth ? 1 : 0);
        for (const auto& stop : color.stops) {
            h.write_f32(stop.value);
            for (float c : stop.color) h.write_f32(c);
        }
        for (const auto& category : color.categories) {
            h.write_text(category.value);
            for (float c : category.color) h.write_f32(c);
        }
    }
    h.write_f64(inputs.working_plane_elevation);
    h.write_u8(inputs.settings.show_xy_grid ? 1 : 0);
    h.write_u8(inputs.fly_mode ? 1 : 0);
    // Hashed as raw bytes, so the uniform has to be filled in for this frame before the call; with
    // the previous one a camera move would go unnoticed.
    h.write(&r.camera_uniform, sizeof(CameraUniform));
    return h.finish();
}

bool scene_still_streaming(const SceneRenderer& r, const FrameInputs& inputs, bool at_frame_start) {
    // Point clouds stream while a chunk in view waits for a prefix or its drawn count still eases; block-model
    // volumes while a usage read-back is in flight or bricks wait for their upload.
    if (at_frame_start) return true;
    if (r.caches && scene::residency_needs_frames(scene_caches(r).point_clouds.residency)) return true;
    return block_model_volumes_streaming(r, inputs);
}

MainSceneResult encode_main_scene(SceneRenderer& r, gpu::CommandEncoder& encoder, const gpu::Texture& surface_texture,
                                  const gpu::TextureView& surface_srgb_view, const FrameInputs& inputs, bool forced,
                                  bool streaming) {
    MainSceneResult result;
    // Every eighth frame that records the scene afresh is a volume feedback frame.
    auto begin_recording = [&] {
        // Has to run before the scene passes are encoded. The counter is tested only when
        // recording: if frame 16 comes from the cache, it gives no feedback.
        if (r.frame_counter % 8 == 0) begin_block_model_volume_feedback(r, encoder, inputs);
    };
    // Without a cache nothing can be reused, so each frame records straight into the surface and
    // no fingerprint is computed or stored.
    if (!r.main_scene_cache) {
        begin_recording();
        encode_scene_passes(r, encoder, surface_srgb_view, r.viewport_rect, inputs, SceneView::Main);
        result.recorded = true;
        ++r.statistics.scene_recordings;
        return result;
    }
    const std::uint64_t fingerprint = frame_fingerprint(r, inputs);
    const bool record = !r.cached_scene_fingerprint || *r.cached_scene_fingerprint != fingerprint || forced || streaming;
    if (record) {
        begin_recording();
        encode_scene_passes(r, encoder, r.main_scene_cache->view, r.viewport_rect, inputs, SceneView::Main);
        // Stored for forced and streaming frames too, so the first quiet frame with the same
        // inputs can already reuse the image.
        r.cached_scene_fingerprint = fingerprint;
        result.recorded = true;
        ++r.statistics.scene_recordings;
    }
    // The surface's own size can lag the configuration by a frame while the window is being resized.
    const auto& cache = r.main_scene_cache->texture;
    // A copy may not reach past either texture: a cache of 1280 x 720 and a surface of 1270 x 730
    // copy 1270 x 720.
    encoder.copy_texture_to_texture(cache, surface_texture,
                                    {std::min(cache.width(), surface_texture.width()),
                                     std::min(cache.height(), surface_texture.height()), 1});
    result.copied = true;
    ++r.statistics.cache_copies;
    return result;
}

}  // namespace vantric::rendering::graphics
