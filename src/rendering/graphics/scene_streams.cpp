/*
 * Carries one frame's inputs and camera through the document step and then the editor step, which
 * share the renderer's text, stream and editor state. The document must go first: changed content
 * marks the editor overlay dirty, and the same call then checks and updates the overlay. The
 * returned flags tell which streams this frame touched.
 */
#include "rendering/graphics/scene_streams.h"

#include "rendering/graphics/renderer.h"
#include "rendering/graphics/fingerprints.h"
#include "rendering/scene/scene_text.h"

namespace vantric::rendering::graphics {

StreamStageResult update_scene_streams(SceneRenderer& r, const FrameInputs& inputs) {
    StreamStageResult result;
    const DVec3 origin = r.camera.scene_origin;
    const model::Vec3 scene_origin{origin.x, origin.y, origin.z};

    scene::DesignSceneState state;
    state.design = inputs.design;
    state.revision = inputs.design_revision;
    state.items = inputs.items;
    state.hovered_object = inputs.hovered_object;
    state.edited_text = inputs.edited_text ? &*inputs.edited_text : nullptr;
    state.scene_origin = scene_origin;
    state.pixels_per_point = r.pixels_per_point;
    const scene::DocumentFrame document =
        scene::update_document(r.document, state, graphics::scene_content_fingerprint(inputs), r.text.get(),
                               {r.device, r.queue, r.streams}, r.log);
    if (document.content_changed) r.editor.overlay_dirty = true;
    if (document.rebuilt) {
        result.document = true;
        ++r.statistics.document_rebuilds;
        if (r.text) sweep_text_layouts(r.text->layouts, r.frame_counter);
    }

    // A copy, since the inputs are const; the fields set below replace whatever the caller put in
    // them.
    scene::EditorOverlayInputs overlay = inputs.overlay;
    overlay.design = inputs.design;
    overlay.scene_origin = scene_origin;
    overlay.pixels_per_point = r.pixels_per_point;
    overlay.view_projection = camera_matrices(r.camera);
    overlay.viewport_width = r.viewport_rect.width;
    overlay.viewport_height = r.viewport_rect.height;
    scene::check_editor_overlay(r.editor, overlay.measure, overlay.finish_prompt_open);
    // Taken after the check and before the update, so it holds the state the update starts from.
    result.editor_overlay = r.editor.overlay_dirty;
    // Vertices still held from an earlier frame count too, so the stage is also reported when the
    // batter tool has just become inactive.
    result.dynamic_scene = inputs.dynamic.batter_tool_active || !r.editor.dynamic_vertices.empty();
    scene::update_editor_streams(r.editor, overlay, inputs.dynamic, r.streams, r.device, r.queue, r.log);
    return result;
}

}  // namespace vantric::rendering::graphics
