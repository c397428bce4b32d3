// The stream stages of a frame: the document (static stroke chunks and the fill, stroke and text streams of the
// design objects), rebuilt only when its gate says what it shows changed, then the dynamic scene stream and the
// editor overlay, each uploaded into its growable GPU buffers.
//
// Interface thread only, inside `render_frame` after the scene caches and before the scene is recorded.
#pragma once

#include "rendering/graphics/frame_inputs.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;

struct StreamStageResult {
    bool document = false;        // the document was rebuilt and uploaded
    bool dynamic_scene = false;   // the dynamic scene stream was rebuilt
    bool editor_overlay = false;  // the editor overlay was rebuilt
    bool any() const { return document || dynamic_scene || editor_overlay; }
};

// The document, dynamic-scene and editor-overlay steps of the frame, in that order. A frame that rebuilt the
// document also sweeps the text layouts no longer used.
StreamStageResult update_scene_streams(SceneRenderer& renderer, const FrameInputs& inputs);

}  // namespace vantric::rendering::graphics
