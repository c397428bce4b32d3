// The main scene cache: the last scene image of the main view, kept in an offscreen texture so that a frame in
// which nothing that changes the picture changed costs one texture copy instead of the scene passes. Each frame
// either records the scene again (into the cache, or straight into the surface when the surface cannot be
// copied into) or copies the cached image to the surface; the interface is drawn over it afterwards and never
// enters the cache.
//
// Interface thread only; everything is recorded into the frame's one command encoder.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"
#include "rendering/graphics/frame_inputs.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;

// The fingerprint of everything the main view's image depends on: the scene view fingerprint, the drill-hole
// colouring, the working-plane elevation, the grid and fly-mode flags and the frame's camera uniform (camera
// motion, viewport size, scene origin and the interaction scale all change it).
std::uint64_t frame_fingerprint(const SceneRenderer& renderer, const FrameInputs& inputs);

// Whether data is still arriving that the next frames must draw at once (point clouds refining, block-model
// preparation, volume readbacks and brick uploads); `at_frame_start` is the same test made before the caches
// were synchronised.
bool scene_still_streaming(const SceneRenderer& renderer, const FrameInputs& inputs, bool at_frame_start);

// What the step decided.
struct MainSceneResult {
    bool recorded = false;  // the scene passes were recorded this frame
    bool copied = false;    // the cache was copied to the surface
};

// Records the main view: the scene passes into the cache (then its fingerprint is stored) or straight into
// the surface's sRGB view, when there is no cache, the stored fingerprint is empty or differs, the frame is
// forced or the scene still streams; and with a cache, in every case, the copy of the cache to the surface.
MainSceneResult encode_main_scene(SceneRenderer& renderer, platform::gpu::CommandEncoder& encoder,
                                  const platform::gpu::Texture& surface_texture,
                                  const platform::gpu::TextureView& surface_srgb_view, const FrameInputs& inputs,
                                  bool forced, bool streaming);

}  // namespace vantric::rendering::graphics
