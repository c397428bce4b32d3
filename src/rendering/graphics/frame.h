// One frame of the main window, in a fixed order: the view state of the frame (clip range, camera and grid
// uniforms), the surface's next texture, the scene caches brought in line with the application's data, the
// document and overlay streams, the scene recorded into the main scene cache or straight into the surface (or
// the cached image copied), the interface run and drawn over it, then submission and presentation. All scene
// work of the main view goes into one command encoder, "Render Encoder".
//
// Interface thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "platform/gpu/descriptors.h"
#include "platform/gpu/gpu.h"
#include "rendering/graphics/camera.h"
#include "rendering/graphics/frame_inputs.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;

// Why no frame could be drawn; only the surface texture's acquisition fails a frame. The event loop retries
// after a timeout, waits for the window to show again when it is occluded, rebuilds the targets at the window's
// size when the surface is outdated or lost, and counts validation failures towards the recovery copies.
enum class RenderFrameError : std::uint8_t { Timeout = 0, Occluded = 1, Outdated = 2, Lost = 3, Validation = 4 };

RenderFrameError render_frame_error(platform::gpu::SurfaceErrorKind kind);
std::string_view render_frame_error_name(RenderFrameError error);

// What the slice view hands back to the application each frame while it is on.
struct SliceViewState {
    DVec3 centre;
    std::array<double, 2> direction{1.0, 0.0};  // horizontal unit vector
    double visible_width = 1.0;                 // at least 0.0001
};

struct FrameOutput {
    // The interface's requested repaint delay: zero for at once, none for never.
    std::optional<std::chrono::nanoseconds> repaint_delay;
    // The frame wants another one without input: a button held on the view, a moving camera, an interaction
    // less than 150 ms ago, a scene still streaming.
    bool redraw = false;
    // The clip range (near, far) this frame used.
    std::array<double, 2> clip_range{};
    std::optional<SliceViewState> slice;
    // Whether the scene passes were recorded (false: the cached image was copied).
    bool scene_recorded = false;
};

// Steps 8 to 17 of the frame: the scene caches (rasters, triangulations, block models, drill holes, point
// clouds, design points) and the document, dynamic-scene and editor-overlay streams brought in line with
// `inputs`, copies recorded into `encoder`. Offscreen views that must not show what the frame shows (a drawing's
// map) run it with their own inputs between frames. Returns whether block models are still being built.
struct SceneCacheSync {
    bool block_models_building = false;
    bool surfaces_landing = false;  // a surface still has chunks to cut and upload
    bool streams_changed = false;
};
SceneCacheSync sync_scene_caches(SceneRenderer& renderer, platform::gpu::CommandEncoder& encoder,
                                 const FrameInputs& inputs);

// Draws and presents one frame. Without a window the offscreen stand-in texture is drawn and nothing is
// presented.
std::expected<FrameOutput, RenderFrameError> render_frame(SceneRenderer& renderer, const FrameInputs& inputs);

// The clip range (near, far) widened so that the drawing tools' previews, which are not part of the scene yet,
// are not cut away. Perspective ranges keep near at least `near_limit` and far − near at most `max_clip_span`;
// orthographic ones stay at least 1 deep.
std::array<double, 2> widen_clip_range_for_previews(const ViewCamera& camera, const ToolPreviews& previews,
                                                    std::array<double, 2> clip);

}  // namespace vantric::rendering::graphics
