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
// The main view also keeps the streamed volumes' bricks up to date.
void encode_block_model_passes(SceneRenderer& renderer, platform::gpu::CommandEncoder& encoder,
                               const FrameInputs& inputs, const ViewportRect& viewport, bool main_view);

// Streamed volumes (a cell pool smaller than their bricks that can need cells):
// takes in the usage read-backs that arrived, without waiting;
void poll_block_model_volume_feedback(SceneRenderer& renderer);
// in a feedback frame, before the scene passes: the tile pixel that samples usage this cycle, and the usage
// buffers cleared, of the volumes in view without a read-back in flight;
void begin_block_model_volume_feedback(SceneRenderer& renderer, platform::gpu::CommandEncoder& encoder,
                                       const FrameInputs& inputs);
// after the frame's submission: the read-backs of those volumes; true when one started;
bool start_block_model_volume_readbacks(SceneRenderer& renderer, const FrameInputs& inputs);
// a volume in view waits for its usage, for the bricks chosen from it or for their uploads, or has not been
// drawn in a feedback frame since the view changed.
bool block_model_volumes_streaming(const SceneRenderer& renderer, const FrameInputs& inputs);

}  // namespace vantric::rendering::graphics
