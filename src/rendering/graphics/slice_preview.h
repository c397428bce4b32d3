// The top-down preview of the slice view: the whole scene seen straight down by an orthographic camera, with
// the slice marked over it. Docked, it is drawn into a texture that the interface shows over the 3-D view;
// detached, into the surface of its own window. Both record with the one scene pass encoder after swapping the
// renderer's per-view state (camera, uniform, sizes, targets) for the preview's own, and swap back afterwards,
// so the main view is the same before and after.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/error.h"
#include "platform/gpu/gpu.h"
#include "rendering/gpu_records.h"
#include "rendering/graphics/camera.h"
#include "rendering/graphics/frame_inputs.h"
#include "rendering/graphics/render_targets.h"
#include "rendering/graphics/renderer.h"
#include "rendering/scene/slice_indicator.h"

namespace vantric::rendering::graphics {

// The id under which the interface finds the docked preview's texture; the toolkit numbers its own textures
// upwards from 2 and never reaches it.
inline constexpr std::uint64_t kEmbeddedPreviewTextureId = 0x7650'7276'0000'0001ull;

// The overlay's transform: plan position minus `center`, times `scale`, is the clip position.
struct SliceOverlayTransform {
    std::array<float, 2> center{0.0f, 0.0f};
    std::array<float, 2> scale{1.0f, 1.0f};
};
static_assert(sizeof(SliceOverlayTransform) == 16);

struct SliceOverlayPipeline {
    platform::gpu::RenderPipeline pipeline;  // "Top-down slice overlay pipeline"
    platform::gpu::Buffer transform;         // "Top-down slice overlay transform"
    platform::gpu::BindGroup bind_group;     // "Top-down slice overlay bind group"
};

// The pipeline of the slice marker for targets of `format`: straight alpha blending, one sample, no depth.
Result<SliceOverlayPipeline> create_slice_overlay_pipeline(const SceneRenderer& renderer,
                                                           platform::gpu::TextureFormat format);

// What the renderer keeps for the main view and every preview keeps of its own.
struct PerViewState {
    platform::gpu::SurfaceConfiguration surface_configuration;
    std::array<std::uint32_t, 2> target_size{1, 1};
    ViewCamera camera;
    CameraUniform camera_uniform{};
    platform::gpu::Buffer camera_buffer;
    platform::gpu::BindGroup camera_bind_group;
    RenderTarget msaa_target;
    RenderTarget depth_target;
    BlockModelPassTargets block_model_targets;  // made by the passes at this view's size
    ViewportRect viewport_rect;
    std::optional<std::array<double, 2>> clip_range;
};

// A view of that size in the renderer's surface format: its camera buffer and bind group under the labels,
// its colour and depth targets with the renderer's sample count.
Status make_preview_view_state(const SceneRenderer& renderer, PerViewState& view, std::uint32_t width,
                               std::uint32_t height, const char* camera_label, const char* bind_group_label);

// Exchanges the renderer's per-view state with `view`, all fields as one unit.
void swap_per_view_state(SceneRenderer& renderer, PerViewState& view);

// The world height the preview frames at zoom 1 is the slice's length (at least 1) on 79.2 logical pixels a
// unit of the half-height; this is its half-height for a view `height_pixels` high at `scale` physical pixels
// per point and that zoom factor, at least 1e-4.
double preview_half_height(double half_length, std::uint32_t height_pixels, double scale, double zoom);

// The docked preview's view of the scene: where it looks and how far it reaches.
struct PreviewCamera {
    double centre_x = 0.0, centre_y = 0.0;  // the slice centre plus the pan offset
    double base_z = 0.0;                    // the slice centre's height
    double half_height = 1.0;
};

// An orthographic camera straight down on the view's centre from max(half-height, 1e-4) above its base height,
// north up, in the main view's origin and vertical scale, for a view of that size, with its clip range fitted
// to the scene's boxes.
void set_top_down_camera(ViewCamera& camera, const SceneRenderer& renderer, const PreviewCamera& view,
                         std::uint32_t width, std::uint32_t height);

// Everything that changes the docked preview's image: the scene's view fingerprint, the preview's size, its
// camera and the slice marker it draws (its centre, direction, length and thickness).
std::uint64_t embedded_preview_fingerprint(const FrameInputs& inputs, std::uint32_t width, std::uint32_t height,
                                           const PreviewCamera& camera, const scene::SliceIndicator& slice);

// The docked preview, made the first time it is needed and kept for the renderer's life.
struct EmbeddedPreview {
    scene::PreviewTarget target;
    PerViewState view;
    SliceOverlayPipeline overlay;
    platform::gpu::Buffer overlay_vertices;  // "Embedded top-down slice overlay"
    std::uint32_t overlay_capacity = 1;      // vertices
    std::uint32_t width = 0, height = 0;
    std::vector<scene::OverlayVertex> vertex_scratch;
};

// The frame's step for the docked preview: while the slice view is on and the preview is docked, sizes the
// target to the request (each side 160 to 2048), publishes its texture to the interface, and records the scene
// and the marker again when the fingerprint changed or the view is in motion, in a command buffer submitted at
// once. Otherwise the published texture is withdrawn and nothing else happens. Returns whether it recorded.
bool render_embedded_preview(SceneRenderer& renderer, const FrameInputs& inputs);

}  // namespace vantric::rendering::graphics
