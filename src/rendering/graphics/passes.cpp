/*
 * Records the GPU commands that draw one view of the scene. encode_scene_passes clamps the
 * viewport once, then runs the main pass, which clears colour and depth, the block-model passes,
 * and the document pass, which loads what the main pass stored and draws over it. The two pass
 * bodies decide what is drawn and in which order, while the draw functions pick a pipeline, bind
 * buffers and record index runs. Because several of the pipelines ignore depth, the order of the
 * calls decides what ends up on top.
 */
#include "rendering/graphics/passes.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "rendering/graphics/block_model_passes.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/point_cloud_gpu.h"
#include "rendering/graphics/raster_cache.h"
#include "rendering/graphics/scene_caches.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;
using enum PipelineRole;

// The origin is clamped first, so w - out.x is at least 1 and cannot wrap round in unsigned
// arithmetic. For a target 800 wide, x = 900 and width = 300 become 799 and 1, while x = 700 and
// width = 300 become 700 and 100. A target side of 0 counts as 1, which keeps w - 1 from wrapping.
ViewportRect clamp_scene_viewport(ViewportRect v, std::array<std::uint32_t, 2> target_size) {
    const std::uint32_t w = std::max<std::uint32_t>(1, target_size[0]);
    const std::uint32_t h = std::max<std::uint32_t>(1, target_size[1]);
    ViewportRect out;
    out.x = std::min(v.x, w - 1);
    out.y = std::min(v.y, h - 1);
    out.width = std::max<std::uint32_t>(1, std::min(v.width, w - out.x));
    out.height = std::max<std::uint32_t>(1, std::min(v.height, h - out.y));
    return out;
}

gpu::Color scene_clear_color(const std::array<float, 4>& background) {
    // NaN is replaced before the clamp, since std::clamp would hand it back: both of its
    // comparisons are false for NaN. 1.5 gives 1.0 and -0.2 gives 0.0.
    auto channel = [](float c) { return std::clamp(static_cast<double>(std::isnan(c) ? 0.0f : c), 0.0, 1.0); };
    return {channel(background[0]), channel(background[1]), channel(background[2]), 1.0};
}

namespace {

// The depth range is passed as plain 0 to 1, so the reversed depth has to come from the
// projection; swapping the two ends here would turn round the order the depth tests rely on.
void set_viewport(gpu::RenderPassEncoder& pass, const ViewportRect& v) {
    pass.set_viewport(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.width),
                      static_cast<float>(v.height), 0.0f, 1.0f);
}

IndexRun clamp_run(std::uint32_t first, std::uint32_t end, std::size_t count) {
    return drawable_index_run(first, end, count);
}

// Expects a role whose pipeline layout has the camera as its one bind group, as the stroke and
// document fill pipelines do. A role with further groups would need them set as well.
void bind_stream(const SceneRenderer& r, gpu::RenderPassEncoder& pass, PipelineRole role, const StreamBuffer& stream) {
    pass.set_pipeline(r.pipelines[role]);
    pass.set_bind_group(0, r.camera_bind_group);
    pass.set_vertex_buffer(0, stream.vertices.buffer);
    pass.set_index_buffer(stream.indices.buffer, gpu::IndexFormat::Uint32);
}

// Strokes in x-ray or on top ignore depth. Otherwise an Opaque stroke writes its depth and hides
// what is drawn later behind it, while Translucent and Highlighted strokes test depth without
// writing it.
PipelineRole stroke_pipeline(DrawClass c, bool x_ray) {
    if (x_ray || c == DrawClass::OnTop) return EditorOverlay;
    return c == DrawClass::Opaque ? OpaqueStroke : DepthTestedStroke;
}

// Differs from the strokes in one case: a Highlighted fill goes through SceneFill and writes depth
// like an Opaque one.
PipelineRole fill_pipeline(DrawClass c, bool x_ray) {
    if (x_ray || c == DrawClass::OnTop) return XRayDocumentFill;
    return c == DrawClass::Translucent ? TransparentDocumentFill : SceneFill;
}

// A stroke stream drawn whole (the dynamic scene and the editor overlay): nothing unless it has both vertices
// and indices.
void draw_whole_stroke_stream(const SceneRenderer& r, gpu::RenderPassEncoder& pass, PipelineRole role,
                              const StreamBuffer& buffers, std::span<const StrokeVertex> vertices,
                              std::span<const std::uint32_t> indices) {
    if (vertices.empty() || indices.empty()) return;
    bind_stream(r, pass, role, buffers);
    // The largest 32-bit end stands for the end of the stream: the clamp brings it down to the
    // number of indices held, so 12 indices give one draw of 12.
    const IndexRun run = clamp_run(0, 0xFFFFFFFFu, indices.size());
    if (run.count > 0) pass.draw_indexed(run.count, 1, run.first, 0, 0);
}

// ---- the dataset draws -------------------------------------------------------------------------------------------
// Each draws what its scene cache holds. The caches of rasters, point clouds, triangulations, block models and
// drill holes are filled by their own cache steps of the frame; while a cache holds nothing, its draw records
// nothing, so a scene of design data alone costs none of these.



// Opaque triangulations, then opaque block-model instances, then translucent triangulations back to front.
// Returns the chunks drawn and the chunks of shown triangulations.
ChunkStatistics draw_dataset_surfaces(SceneRenderer& r, gpu::RenderPassEncoder& pass, const FrameInputs& inputs) {
    // One counter goes through both triangulation draws, so the result covers opaque and
    // translucent ones together. Translucent surfaces write no depth, so drawn earlier they would
    // be painted over by opaque geometry lying behind them.
    ChunkStatistics statistics;
    draw_triangulation_surfaces(r, pass, inputs, false, statistics);
    draw_opaque_block_models(r, pass, inputs);
    draw_triangulation_surfaces(r, pass, inputs, true, statistics);
    return statistics;
}

// Triangulation and block-model edges; the edge pipeline is bound whether or not any edge is drawn.
void draw_dataset_edges(SceneRenderer& r, gpu::RenderPassEncoder& pass, const FrameInputs& inputs) {
    // The edge layout also has a style group at index 1, which is not set here and is left to the
    // two draws that follow.
    pass.set_pipeline(r.pipelines[TriangulationEdge]);
    pass.set_bind_group(0, r.camera_bind_group);
    draw_triangulation_edges(r, pass, inputs);
    draw_block_model_edges(r, pass, inputs);
}

void draw_design_points(const SceneRenderer& r, gpu::RenderPassEncoder& pass) {
    if (r.design_point_chunks.empty()) return;
    pass.set_pipeline(r.pipelines[DesignPointOverlay]);
    pass.set_bind_group(0, r.camera_bind_group);
    // The outer style is drawn for all chunks before the inner one. The pipeline neither tests nor
    // writes depth, so with the loops swapped the outer mark of a later chunk would cover the
    // inner mark of an earlier one.
    for (const gpu::BindGroup* style : {&r.design_points.outer_bind_group, &r.design_points.inner_bind_group}) {
        pass.set_bind_group(1, *style);
        for (const auto& chunk : r.design_point_chunks) {
            if (!chunk.instance_buffer || !chunk.spacing_buffer || chunk.point_count == 0) continue;
            pass.set_vertex_buffer(0, chunk.instance_buffer);
            pass.set_vertex_buffer(1, chunk.spacing_buffer);
            pass.draw(kSplatVertices, chunk.point_count);
        }
    }
}

void encode_main_pass(SceneRenderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& resolve_view,
                      const ViewportRect& viewport, const FrameInputs& inputs, SceneView view) {
    const bool main_view = view == SceneView::Main;
    gpu::RenderPassDescriptor d;
    d.label = "Render Pass";
    // The multisampled colour is stored as well as resolved, because the document pass loads it
    // again and resolves a second time into the same view.
    d.color_attachments.push_back({r.msaa_target.view, resolve_view, gpu::LoadOp::Clear, gpu::StoreOp::Store,
                                   scene_clear_color(inputs.settings.background)});
    // 0 is the far end of the reversed depth, so the first fragment at a pixel passes the
    // greater-or-equal test. Depth is stored because the document pass tests against it.
    d.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{r.depth_target.view, gpu::LoadOp::Clear,
                                                                       gpu::StoreOp::Store, 0.0f};
    auto pass = encoder.begin_render_pass(d);
    set_viewport(pass, viewport);

    // The raster plane and grid pipelines write no depth, so they come first as a backdrop that
    // later draws can cover.
    draw_raster_planes(r, pass, inputs);
    if (main_view && inputs.settings.show_xy_grid && !r.camera.slice) {
        pass.set_pipeline(r.pipelines[Grid]);
        pass.set_bind_group(0, r.camera_bind_group);
        pass.set_bind_group(1, r.grid_bind_group);
        pass.draw(kFullScreenVertices);
    }
    draw_point_clouds(r, pass, inputs, viewport, view);
    // In x-ray, drill holes and document geometry wait for the document pass, which draws them
    // without a depth test. Drawn here, they would leave depth behind that could hide the
    // datasets.
    if (!inputs.settings.x_ray) {
        draw_drill_hole_segments(r, pass, inputs, false);
        // Fills go before strokes: both write depth with a greater-or-equal test, and the strokes'
        // depth bias lifts an outline over the fill it lies on.
        draw_scene_stream(r, pass, DrawClass::Opaque, false, DocumentStreams::Fill);
        draw_static_stroke_chunks(r, pass, false);
        draw_scene_stream(r, pass, DrawClass::Opaque, false, DocumentStreams::Stroke);
    }
    const ChunkStatistics chunks = draw_dataset_surfaces(r, pass, inputs);
    pass.end();
    // Other views leave the counts alone, so recording a preview or a drawing does not replace
    // those of the main view.
    if (main_view) r.chunk_statistics = chunks;
}

void encode_document_pass(SceneRenderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& resolve_view,
                          const ViewportRect& viewport, const FrameInputs& inputs, SceneView view) {
    const bool main_view = view == SceneView::Main;
    const bool marks = draws_document_marks(view);
    gpu::RenderPassDescriptor d;
    d.label = "Document Transparency and Overlay Render Pass";
    d.color_attachments.push_back({r.msaa_target.view, resolve_view, gpu::LoadOp::Load, gpu::StoreOp::Store, {}});
    d.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{r.depth_target.view, gpu::LoadOp::Load,
                                                                       gpu::StoreOp::Store, 0.0f};
    auto pass = encoder.begin_render_pass(d);
    set_viewport(pass, viewport);

    const bool x_ray = inputs.settings.x_ray;
    // In x-ray the dynamic strokes drop the depth test too, or the datasets would hide them.
    const PipelineRole dynamic_role = x_ray ? EditorOverlay : DepthTestedStroke;
    if (!x_ray) {
        draw_scene_stream(r, pass, DrawClass::Translucent, false, DocumentStreams::Both);
        // Translucent batches write no depth, so a highlight drawn after them is painted over them
        // even where it lies behind.
        draw_scene_stream(r, pass, DrawClass::Highlighted, false, DocumentStreams::Both);
        if (marks) draw_document_fills(r, pass, DrawClass::Highlighted, false);
        if (main_view)
            draw_whole_stroke_stream(r, pass, dynamic_role, r.streams.dynamic_scene, r.editor.dynamic_vertices,
                                     r.editor.dynamic_indices);
    } else {
        // None of these pipelines tests depth, so the call order alone layers them, with drill
        // holes lowest. OnTop with x_ray set stands for the batches that are not OnTop.
        draw_drill_hole_segments(r, pass, inputs, true);
        draw_scene_stream(r, pass, DrawClass::OnTop, true, DocumentStreams::Fill);
        draw_static_stroke_chunks(r, pass, true);
        draw_scene_stream(r, pass, DrawClass::OnTop, true, DocumentStreams::Stroke);
        if (main_view)
            draw_whole_stroke_stream(r, pass, dynamic_role, r.streams.dynamic_scene, r.editor.dynamic_vertices,
                                     r.editor.dynamic_indices);
    }
    draw_dataset_edges(r, pass, inputs);
    if (marks) draw_design_points(r, pass);
    if (main_view)
        draw_whole_stroke_stream(r, pass, EditorOverlay, r.streams.editor_overlay, r.editor.overlay_vertices,
                                 r.editor.overlay_indices);
    // In x-ray this one call draws all text ranges, highlighted ones included; otherwise it draws
    // the OnTop ranges, the highlighted ones having been drawn above.
    if (marks) draw_document_fills(r, pass, DrawClass::OnTop, x_ray);
    // x_ray is false here in both modes so that the filter picks the OnTop batches themselves.
    // Passing the setting through would draw the other batches a second time and leave these out.
    draw_scene_stream(r, pass, DrawClass::OnTop, false, DocumentStreams::Both);
    pass.end();
}

}  // namespace

void draw_scene_stream(const SceneRenderer& r, gpu::RenderPassEncoder& pass, DrawClass draw_class, bool x_ray,
                       DocumentStreams streams) {
    const auto& document = r.document.streams;
    if (document.batches.empty()) return;
    // The OnTop call already takes in the batches of the other classes in x-ray, so a call for one
    // of those must draw nothing or its batches would appear twice.
    if (x_ray && draw_class != DrawClass::OnTop) return;
    const auto items = scene::scene_stream_draw_items(document.batches);
    // The stream choice is handed over by its numeric value, so DocumentStreams and StreamFilter
    // have to keep the same numbering.
    const auto selected = order_scene_stream_items(items, static_cast<std::uint8_t>(draw_class), x_ray,
                                                   static_cast<StreamFilter>(streams), view_depth(r.camera));
    if (selected.empty()) return;
    int bound = -1;
    for (const auto& item : selected) {
        const bool stroke = item.stream == static_cast<std::uint8_t>(scene::DocumentBuffer::Stroke);
        const std::size_t count = stroke ? document.stroke_indices.size() : document.fill_indices.size();
        if (item.stream != bound) {
            // The first item's class picks the pipeline for the whole group. Without x-ray the
            // items share one class, and with x-ray the class makes no difference to the pipeline.
            const auto cls = static_cast<DrawClass>(item.pass_kind);
            if (stroke)
                bind_stream(r, pass, stroke_pipeline(cls, x_ray), r.streams.stroke);
            else
                bind_stream(r, pass, fill_pipeline(cls, x_ray), r.streams.fill);
            bound = item.stream;
        }
        const IndexRun run = clamp_run(item.first_index, item.end_index, count);
        if (run.count > 0) pass.draw_indexed(run.count, 1, run.first, 0, 0);
    }
}

void draw_document_fills(const SceneRenderer& r, gpu::RenderPassEncoder& pass, DrawClass draw_class, bool x_ray) {
    if (x_ray && draw_class != DrawClass::OnTop) return;
    bool bound = false;
    for (const auto& range : r.document.streams.text_ranges) {
        if (!x_ray && range.draw_class != draw_class) continue;
        // Binding waits for the first matching range, so a document without such text records
        // nothing.
        if (!bound) {
            bind_stream(r, pass, draw_class == DrawClass::OnTop ? XRayDocumentFill : TransparentDocumentFill,
                        r.streams.document_text);
            bound = true;
        }
        const IndexRun run = clamp_run(range.first_index, range.end_index, r.document.streams.text_indices.size());
        if (run.count > 0) pass.draw_indexed(run.count, 1, run.first, 0, 0);
    }
}

void draw_static_stroke_chunks(const SceneRenderer& r, gpu::RenderPassEncoder& pass, bool overlay) {
    const auto& chunks = r.document.static_strokes.chunks;
    const auto drawable = [](const scene::StaticStrokeChunk& c) { return c.visible && c.draw_index_count != 0; };
    if (std::none_of(chunks.begin(), chunks.end(), drawable)) return;
    pass.set_pipeline(r.pipelines[overlay ? EditorOverlay : OpaqueStroke]);
    pass.set_bind_group(0, r.camera_bind_group);
    for (const auto& chunk : chunks) {
        // A visible chunk with a non-zero count can still lack a buffer, so both handles are
        // checked again before binding.
        if (!drawable(chunk) || !chunk.vertex_buffer || !chunk.index_buffer) continue;
        pass.set_vertex_buffer(0, chunk.vertex_buffer);
        pass.set_index_buffer(chunk.index_buffer, gpu::IndexFormat::Uint32);
        pass.draw_indexed(chunk.draw_index_count, 1, 0, 0, 0);
    }
}

void draw_drill_hole_segments(const SceneRenderer& r, gpu::RenderPassEncoder& pass, const FrameInputs& inputs,
                              bool x_ray) {
    const auto& entries = scene_caches(r).drill_holes;
    bool bound = false;
    for (const auto& collection : inputs.drill_holes) {
        if (!collection.header.loaded || !collection.visible ||
            scene::set_contains(inputs.items.hidden, model::item_key(collection.id)))
            continue;
        const auto it = entries.find(collection.id.value);
        // A shown collection whose cache entry is missing or empty is skipped, not built on the
        // spot.
        if (it == entries.end() || !it->second.instance_buffer || it->second.instance_count == 0) continue;
        if (!bound) {
            pass.set_pipeline(r.pipelines[x_ray ? XRayDrillhole : OpaqueDrillhole]);
            pass.set_bind_group(0, r.camera_bind_group);
            bound = true;
        }
        pass.set_vertex_buffer(0, *it->second.instance_buffer);
        // The buffer holds per-instance data alone, so the cylinder's corners have to come from
        // the vertex number in the shader.
        pass.draw(kCylinderVertices, it->second.instance_count);
    }
}

void encode_scene_passes(SceneRenderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& resolve_view,
                         ViewportRect viewport, const FrameInputs& inputs, SceneView view) {
    // All three steps get the same clamped rectangle, so their pixels line up. Their order is
    // fixed: the document pass loads the colour and depth stored by the main pass, and its
    // overlays have to come after the block models.
    const ViewportRect clamped = clamp_scene_viewport(viewport, r.target_size);
    encode_main_pass(r, encoder, resolve_view, clamped, inputs, view);
    encode_block_model_passes(r, encoder, inputs, clamped, view == SceneView::Main);
    encode_document_pass(r, encoder, resolve_view, clamped, inputs, view);
}

}  // namespace vantric::rendering::graphics
