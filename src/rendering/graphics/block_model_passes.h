// The block models in the frame: the cache step that brings their GPU cache in line with the models, the
// opaque cubes and the outline edges drawn in the scene's passes, and the volume and transparency passes
// between the main pass and the document pass (ray cast volumes upscaled onto the scene, translucent cubes
// accumulated order-independently and composited).
//
// Interface thread only.
#pragma once

#include "platform/gpu/gpu.h"
#include "rendering/graphics/camera.h"
#include "rendering/graphics/frame_inputs.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;

// The frame's block-model cache step; true while a preparation job was in flight or what is drawn changed.
bool sync_block_models(SceneRenderer& renderer, const FrameInputs& inputs);

// Opaque cube instances of the shown models, chunks front to back (main pass).
void draw_opaque_block_models(const SceneRenderer& renderer, platform::gpu::RenderPassEncoder& pass,
                              const FrameInputs& inputs);

// Outline edges of the shown models; the edge pipeline and camera group are bound by the caller.
void draw_block_model_edges(const SceneRenderer& renderer, platform::gpu::RenderPassEncoder& pass,
                            const FrameInputs& inputs);

// The volume and transparency passes; their targets are made when a model needs them and dropped otherwise.
void encode_block_model_passes(SceneRenderer& renderer, platform::gpu::CommandEncoder& encoder,
                               const FrameInputs& inputs, const ViewportRect& viewport);

}  // namespace vantric::rendering::graphics
