// The one pass encoder of every view that draws the scene: the main view (into the main scene cache or straight
// into the surface), screenshots, the embedded top-down preview and the engineering-drawing map. It records
// the main pass, the block-model passes when something needs them, and the document pass, drawing whatever the
// scene caches and streams hold at that moment; it never builds or uploads scene geometry itself.
//
// Depth is reversed (near 1, far 0): the depth target is cleared to 0 and the scene pipelines pass fragments
// whose depth is greater or equal.
//
// Interface thread only.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"
#include "rendering/graphics/camera.h"
#include "rendering/graphics/frame_inputs.h"
#include "rendering/scene/document.h"
#include "rendering/stream_buffers.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;
using scene::DrawClass;

// The viewport clamped into the renderer's target: the origin at most one pixel short of the far edges, each
// side at least 1 and ending inside the target.
ViewportRect clamp_scene_viewport(ViewportRect viewport, std::array<std::uint32_t, 2> target_size);

// The clear colour of the scene: red, green and blue clamped to 0..1, alpha always 1.
platform::gpu::Color scene_clear_color(const std::array<float, 4>& background);

// Which view the passes record. Main is the main window's view (cache, direct and screenshot recording): only
// it draws the grid, the editor overlay and the dynamic scene stream, and only it advances per-frame animation
// state and the chunk statistics. A drawing's map (Plot) and its preview in the drawing dialog (PlotPreview)
// show what the plan view shows, texts and design points included; the map also asks the point clouds for the
// level its own camera wants and draws each chunk at that level's full count. The slice view's top-down
// previews (Preview) draw the datasets and the document's strokes only.
enum class SceneView : std::uint8_t { Preview = 0, Main = 1, Plot = 2, PlotPreview = 3 };

// Whether the view draws the document's texts and the design points.
constexpr bool draws_document_marks(SceneView view) { return view != SceneView::Preview; }

// Records the scene of one view into the encoder, resolving the multisampled colour into `resolve_view`. The
// caller has written the view's camera uniform and sized `msaa_target` and `depth_target` like the resolve
// target.
void encode_scene_passes(SceneRenderer& renderer, platform::gpu::CommandEncoder& encoder,
                         const platform::gpu::TextureView& resolve_view, ViewportRect viewport,
                         const FrameInputs& inputs, SceneView view);

// The draws of the passes, each recording into the open pass.

// Which of the two document streams a draw takes its batches from.
enum class DocumentStreams : std::uint8_t { Fill = 0, Stroke = 1, Both = 2 };

// The document batches of `draw_class` (with x-ray: only for OnTop, every batch that is not OnTop), fill
// before stroke, Translucent ones back to front; each run clamped to its stream and cut to whole triangles.
void draw_scene_stream(const SceneRenderer& renderer, platform::gpu::RenderPassEncoder& pass, DrawClass draw_class,
                       bool x_ray, DocumentStreams streams);

// The document text ranges of `draw_class` (with x-ray: only for OnTop, every range).
void draw_document_fills(const SceneRenderer& renderer, platform::gpu::RenderPassEncoder& pass, DrawClass draw_class,
                         bool x_ray);

// Every visible static stroke chunk with indices, through the overlay pipeline or the depth-writing one.
void draw_static_stroke_chunks(const SceneRenderer& renderer, platform::gpu::RenderPassEncoder& pass, bool overlay);

// Drill-hole segment instances of the shown collections (the drill-hole cache fills them).
void draw_drill_hole_segments(const SceneRenderer& renderer, platform::gpu::RenderPassEncoder& pass,
                              const FrameInputs& inputs, bool x_ray);

}  // namespace vantric::rendering::graphics
