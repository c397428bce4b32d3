/*
 * Draws the scene from straight above with the slice marked over it, into a texture for the docked
 * preview or onto a window's surface for the detached one. Both paths build a PreviewCamera, turn
 * it into the view's own camera, swap that view's state into the renderer, record through
 * record_top_down and swap back before looking at the result. The marker, origin and vertical
 * scale come from the main camera, so they must be read before the first swap. The docked path
 * skips frames whose fingerprint is unchanged and where nothing moves; the detached path has no
 * such check.
 */
#include "rendering/graphics/slice_preview.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "model/siphash.h"
#include "platform/gpu/embedded_shader.h"
#include "rendering/graphics/fingerprints.h"
#include "rendering/graphics/interface_renderer.h"
#include "rendering/graphics/passes.h"
#include "rendering/graphics/scene_bounds.h"
#include "rendering/graphics/shader_library.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kMinSide = 160, kMaxSide = 2048;

// Filters NaN and both infinities before a std::max, which returns a NaN passed as its first
// argument.
double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// The object is both the prefix of the log line and the key given to repeated_errors, so a later
// succeeded call for it must use the same string.
void report(SceneRenderer& r, std::string_view object, const Error& error) {
    if (r.repeated_errors.first(object, error.chain()))
        r.log.user(kLevelError, kInitTarget, fmt::format("{}: {}", object, error.chain()));
}

// The slice as the marker shows it: the camera's slice state with the panel's slab thickness.
scene::SliceIndicator slice_indicator_of(const SliceController& slice, const FrameInputs& inputs) {
    scene::SliceIndicator s;
    s.centre = {slice.centre.x, slice.centre.y};
    s.direction = slice.direction;
    s.half_length = slice.half_length;
    const double thickness = inputs.slice ? inputs.slice->thickness : SlicePanelValues{}.thickness;
    // NaN is tested first because std::clamp compares and would let it through. Infinity becomes
    // 1,000,000, while zero and negative values become 0.1.
    s.thickness = std::isnan(thickness) ? 0.1 : std::clamp(thickness, 0.1, 1'000'000.0);
    return s;
}

// Borrows one preview's overlay resources for a single record_top_down call. The buffer and
// capacity are references, so a buffer grown there is stored in the preview that owns it.
struct OverlayDraw {
    SliceOverlayPipeline& pipeline;
    gpu::Buffer& vertices;
    std::uint32_t& capacity;
    std::vector<scene::OverlayVertex>& scratch;
    const char* buffer_label;
    const char* pass_label;
};

// The scene from above into the view's targets, resolved into `target`, then the marker over it, all in
// `encoder`. The caller has swapped the view's state in.
Status record_top_down(SceneRenderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                       std::uint32_t width, std::uint32_t height, const PreviewCamera& view,
                       const scene::SliceIndicator& slice, const FrameInputs& inputs, OverlayDraw overlay) {
    // r.camera and r.camera_uniform are the preview's here. The viewport fields are set after this
    // call so that they hold the preview's size with a zero origin, whatever the update wrote.
    update_camera_uniform(r.camera_uniform, r.camera, 1, Clock::now());
    r.camera_uniform.viewport[0] = static_cast<float>(width);
    r.camera_uniform.viewport[1] = static_cast<float>(height);
    r.camera_uniform.viewport_origin = {0.0f, 0.0f, 0.0f, 0.0f};
    VANTRIC_TRY(r.queue.write_buffer_value(r.camera_buffer, 0, r.camera_uniform));
    // This fills target with the finished scene, so it has to be encoded before the marker pass,
    // which loads that image and draws on top.
    encode_scene_passes(r, encoder, target, {0, 0, std::max(width, 1u), std::max(height, 1u)}, inputs, SceneView::Preview);

    // The origin is subtracted in double and only the small difference becomes float. Near
    // 6,000,000 a float moves in steps of 0.5, which would make the marker jump against the scene.
    const DVec3 o = r.camera.scene_origin;
    const double aspect = std::max(static_cast<double>(width) / std::max(height, 1u), 1e-9);
    SliceOverlayTransform transform;
    transform.center = {static_cast<float>(view.centre_x - o.x), static_cast<float>(view.centre_y - o.y)};
    // Maps the framed ground to clip space. For 800 by 400 pixels and a half-height of 100 the
    // aspect is 2, so x is scaled by 1/200 and y by 1/100: a point 200 east of the centre lands on
    // the right edge.
    transform.scale = {static_cast<float>(1.0 / (aspect * view.half_height)), static_cast<float>(1.0 / view.half_height)};
    VANTRIC_TRY(r.queue.write_buffer_value(overlay.pipeline.transform, 0, transform));

    const double scale = std::max(static_cast<double>(r.pixels_per_point), 1e-6);
    scene::build_slice_indicator_vertices(overlay.scratch, slice, {height, o.x, o.y, scale, view.half_height});
    const auto count = static_cast<std::uint32_t>(overlay.scratch.size());
    // The buffer only grows, and to a power of two, so small changes in the marker do not allocate
    // each time: 100 vertices give a capacity of 128. An empty marker still gets room for one
    // vertex if there is no buffer yet.
    if (count > overlay.capacity || !overlay.vertices) {
        const std::uint32_t capacity = std::max<std::uint32_t>(std::bit_ceil(std::max(count, 1u)), 1u);
        overlay.vertices = VANTRIC_TRY(r.device.create_buffer(
            {overlay.buffer_label, std::uint64_t{capacity} * sizeof(scene::OverlayVertex),
             gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst}));
        // Set only once the new buffer exists; a failed allocation leaves the old buffer and its
        // capacity in agreement.
        overlay.capacity = capacity;
    }
    if (count > 0) VANTRIC_TRY(r.queue.write_buffer(overlay.vertices, 0, std::as_bytes(std::span(overlay.scratch))));

    gpu::RenderPassDescriptor d;
    d.label = overlay.pass_label;
    // Load keeps the scene already in target; Clear would erase it. The target is the resolved
    // single-sample image and there is no depth attachment, which is what the overlay pipeline is
    // built for.
    d.color_attachments.push_back({target, {}, gpu::LoadOp::Load, gpu::StoreOp::Store, {}});
    auto pass = encoder.begin_render_pass(d);
    pass.set_pipeline(overlay.pipeline.pipeline);
    pass.set_bind_group(0, overlay.pipeline.bind_group);
    pass.set_vertex_buffer(0, overlay.vertices);
    if (count > 0) pass.draw(count, 1);
    pass.end();
    return {};
}

// Makes the size-dependent part of a view anew for either preview; the camera buffer and bind
// group do not depend on size and stay. The configuration is updated first because the colour
// target is created from it.
Status resize_view_targets(const SceneRenderer& r, PerViewState& v, std::uint32_t width, std::uint32_t height) {
    v.surface_configuration.width = width;
    v.surface_configuration.height = height;
    v.target_size = {width, height};
    v.viewport_rect = {0, 0, width, height};
    v.msaa_target = VANTRIC_TRY(create_msaa_color_target(r.device, v.surface_configuration, r.sample_count));
    v.depth_target = VANTRIC_TRY(create_scene_depth_target(r.device, width, height, r.sample_count));
    // These were made for the old size, so they are dropped and left for the scene passes to make
    // again.
    v.block_model_targets = {};
    return {};
}

// Without an interface there is nobody to show the texture to, which counts as success. The id is
// fixed, so this has to run again whenever the target texture is replaced.
Status publish_texture(SceneRenderer& r, const EmbeddedPreview& p) {
    if (!r.ui) return {};
    return set_interface_texture_view(*r.ui, r.device, kEmbeddedPreviewTextureId, p.target.texture,
                                      p.target.interface_view);
}

// The caller stores the preview only if every step succeeded. A failure therefore leaves
// r.embedded_preview empty, and the next frame that wants the preview starts over.
Result<std::unique_ptr<EmbeddedPreview>> create_embedded_preview(SceneRenderer& r, std::uint32_t width,
                                                                 std::uint32_t height) {
    auto p = std::make_unique<EmbeddedPreview>();
    p->target = VANTRIC_TRY(scene::create_embedded_preview_target(r.device, r.surface_configuration.format, width, height));
    VANTRIC_TRY(publish_texture(r, *p));
    VANTRIC_TRY(make_preview_view_state(r, p->view, width, height, "Embedded top-down preview camera",
                                "Embedded top-down preview camera bind group"));
    p->overlay = VANTRIC_TRY(create_slice_overlay_pipeline(r, gpu::srgb_form(r.surface_configuration.format)));
    p->overlay_vertices = VANTRIC_TRY(r.device.create_buffer(
        {"Embedded top-down slice overlay", sizeof(scene::OverlayVertex), gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst}));
    // Matches the one-vertex buffer just made; record_top_down relies on the two agreeing to
    // decide when to grow.
    p->overlay_capacity = 1;
    p->width = width;
    p->height = height;
    return p;
}

}  // namespace

// Must run while r still holds the main view's state, since the origin and vertical scale are
// copied from r.camera. Starting from a default ViewCamera drops whatever the previous frame left
// in c.
void set_top_down_camera(ViewCamera& c, const SceneRenderer& r, const PreviewCamera& view, std::uint32_t width,
                         std::uint32_t height) {
    c = ViewCamera{};
    c.perspective = false;
    c.fly = false;
    // The floor keeps the eye above the target even for a half-height of 0, so the viewing
    // direction stays defined.
    c.eye = {view.centre_x, view.centre_y, view.base_z + std::max(view.half_height, 1e-4)};
    c.target = {view.centre_x, view.centre_y, view.base_z};
    // Looking along -z, an up vector of +z would be parallel to the view and give no orientation;
    // +y puts north at the top.
    c.up = {0.0, 1.0, 0.0};
    c.yaw = std::numbers::pi / 2.0;
    c.pitch = -std::numbers::pi / 2.0;
    c.view_distance = view.half_height;
    c.field_of_view = 0.6981317007977318;
    c.near_clip_limit = 0.25;
    c.max_clip_span = 150000.0;
    c.scene_origin = r.camera.scene_origin;
    c.vertical_scale = r.camera.vertical_scale;
    set_camera_viewport(c, {0, 0, width, height});
    // Comes last, when the eye, direction, origin, scale and viewport that describe the view are
    // all set.
    fit_clip_range_to_boxes(c, r.view_bounds);
}

Result<SliceOverlayPipeline> create_slice_overlay_pipeline(const SceneRenderer& r, gpu::TextureFormat format) {
    SliceOverlayPipeline out;
    const SliceOverlayTransform initial;
    out.transform = VANTRIC_TRY(r.device.create_buffer_init("Top-down slice overlay transform",
                                                            gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst,
                                                            std::as_bytes(std::span(&initial, 1))));
    // Binding 0 is visible to the vertex stage only, and the bind group and pipeline layout below
    // are both built from this layout, so they stay compatible.
    const gpu::BindGroupLayout layout = VANTRIC_TRY(r.device.create_bind_group_layout(
        {"Top-down slice overlay layout", {{0, gpu::ShaderStage::Vertex, gpu::BindingType::UniformBuffer}}}));
    out.bind_group = VANTRIC_TRY(r.device.create_bind_group(
        {"Top-down slice overlay bind group", layout, {{0, gpu::BufferBinding{out.transform}}}}));
    // An empty list means the shader is not embedded; that is reported by name here, before a
    // module is made from nothing.
    auto entries = gpu::entry_points_of(embedded_shaders(), "slice_overlay");
    if (entries.empty()) return fail("Shader module {} is not embedded in the program", shader_module_label("slice_overlay"));
    const gpu::ShaderModule module =
        VANTRIC_TRY(r.device.create_shader_module({"Top-down slice overlay shader", std::move(entries)}));
    const gpu::PipelineLayout pipeline_layout =
        VANTRIC_TRY(r.device.create_pipeline_layout({"Top-down slice overlay pipeline layout", {layout}}));
    gpu::RenderPipelineDescriptor d;
    d.label = "Top-down slice overlay pipeline";
    d.layout = pipeline_layout;
    d.vertex.module = module;
    d.vertex.entry_point = "vs_main";
    // Must match the layout of scene::OverlayVertex: two floats at offset 0 take 8 bytes, so the
    // four floats for location 1 begin at offset 8.
    d.vertex.buffers.push_back({sizeof(scene::OverlayVertex),
                                gpu::VertexStepMode::Vertex,
                                {{gpu::VertexFormat::Float32x2, 0, 0}, {gpu::VertexFormat::Float32x4, 8, 1}}});
    d.primitive.topology = gpu::PrimitiveTopology::TriangleList;
    d.primitive.front_face = gpu::FrontFace::Ccw;
    // With culling off, marker triangles show whichever way their corners wind.
    d.primitive.cull_mode = gpu::CullMode::None;
    d.multisample.count = 1;
    d.fragment = gpu::FragmentState{module, "fs_main", {{format, gpu::BlendState::alpha_blending()}}};
    auto pipeline = r.device.create_render_pipeline(d);
    if (!pipeline)
        return fail(std::move(pipeline.error()).context("Could not build pipeline 'Top-down slice overlay pipeline'"));
    out.pipeline = std::move(*pipeline);
    return out;
}

// Calling it twice with the same view restores both sides, so each call needs its partner and
// nothing may return between them. A field added to PerViewState has to be added here too, or the
// preview's value and the main view's would not change places.
void swap_per_view_state(SceneRenderer& r, PerViewState& v) {
    using std::swap;
    swap(r.surface_configuration, v.surface_configuration);
    swap(r.target_size, v.target_size);
    swap(r.camera, v.camera);
    swap(r.camera_uniform, v.camera_uniform);
    swap(r.camera_buffer, v.camera_buffer);
    swap(r.camera_bind_group, v.camera_bind_group);
    swap(r.msaa_target, v.msaa_target);
    swap(r.depth_target, v.depth_target);
    swap(r.block_model_targets, v.block_model_targets);
    swap(r.viewport_rect, v.viewport_rect);
    swap(r.clip_range, v.clip_range);
}

// Copies the renderer's configuration for its format and other settings, then replaces the size,
// so r must hold the main view's state. The camera itself stays default until set_top_down_camera
// fills it before a draw.
Status make_preview_view_state(const SceneRenderer& r, PerViewState& v, std::uint32_t width, std::uint32_t height,
                       const char* camera_label, const char* bind_group_label) {
    v.surface_configuration = r.surface_configuration;
    v.surface_configuration.width = width;
    v.surface_configuration.height = height;
    v.target_size = {width, height};
    v.viewport_rect = {0, 0, width, height};
    const auto uniform_usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst;
    v.camera_buffer = VANTRIC_TRY(r.device.create_buffer({camera_label, sizeof(CameraUniform), uniform_usage}));
    v.camera_bind_group = VANTRIC_TRY(
        r.device.create_bind_group({bind_group_label, r.layouts.camera, {{0, gpu::BufferBinding{v.camera_buffer}}}}));
    v.msaa_target = VANTRIC_TRY(create_msaa_color_target(r.device, v.surface_configuration, r.sample_count));
    v.depth_target = VANTRIC_TRY(create_scene_depth_target(r.device, width, height, r.sample_count));
    return {};
}

// At zoom 1 the whole slice covers 158.4 logical pixels. With a half-length of 50, 792 pixels and
// scale 1 the result is 50 * 792 / 158.4 = 250: the view spans 500 units, and the slice's 100
// units take a fifth of it. A larger zoom value shows more ground. Non-finite inputs count as 1.
double preview_half_height(double half_length, std::uint32_t height_pixels, double scale, double zoom) {
    const double s = std::max(finite_or(scale, 1.0), 1e-6);
    const double l = std::max(finite_or(half_length, 1.0), 1.0);
    return finite_or(zoom, 1.0) * std::max(l * static_cast<double>(height_pixels) / (158.4 * s), 1e-4);
}

std::uint64_t embedded_preview_fingerprint(const FrameInputs& inputs, std::uint32_t width, std::uint32_t height,
                                           const PreviewCamera& camera, const scene::SliceIndicator& slice) {
    // The hash depends on the order of the writes as well as the values. Pan and zoom have no
    // entry of their own, because they are already part of the camera's centre and half-height.
    model::SipHasher13 h;
    h.write_u64(graphics::scene_view_fingerprint(inputs));
    h.write_u32(width);
    h.write_u32(height);
    h.write_f64(camera.centre_x);
    h.write_f64(camera.centre_y);
    h.write_f64(camera.half_height);
    // The marker drawn over the scene: turning the slice or changing its slab must draw the preview again.
    for (const double v : {slice.centre[0], slice.centre[1], slice.direction[0], slice.direction[1], slice.half_length,
                           slice.thickness})
        h.write_f64(v);
    return h.finish();
}

bool render_embedded_preview(SceneRenderer& r, const FrameInputs& inputs) {
    if (!inputs.top_down_preview || !r.camera.slice) {
        // Only the published id is withdrawn. The preview, its image and its fingerprint stay, so
        // docking again with nothing changed shows the kept texture without drawing.
        r.embedded_preview_texture.reset();
        return false;
    }
    const TopDownPreviewRequest& request = *inputs.top_down_preview;
    // A requested side of 0 becomes 160 and one of 5000 becomes 2048, so the sizes below are never
    // zero.
    const std::uint32_t width = std::clamp(request.width, kMinSide, kMaxSide);
    const std::uint32_t height = std::clamp(request.height, kMinSide, kMaxSide);

    bool resized = false;
    if (!r.embedded_preview) {
        auto made = create_embedded_preview(r, width, height);
        if (!made) {
            report(r, "Embedded shaded top-down preview", made.error());
            r.embedded_preview_texture.reset();
            return false;
        }
        r.embedded_preview = std::move(*made);
        resized = true;
    } else if (r.embedded_preview->width != width || r.embedded_preview->height != height) {
        EmbeddedPreview& p = *r.embedded_preview;
        // The new texture goes into a local first, and p.width and p.height change only after both
        // steps succeed, so the next frame with the same request tries again.
        auto target = scene::create_embedded_preview_target(r.device, r.surface_configuration.format, width, height);
        Status resized_targets = target ? resize_view_targets(r, p.view, width, height) : Status{};
        if (!target || !resized_targets) {
            // When the target failed, resized_targets is only a default success, so the error must
            // be taken from target.
            report(r, "Embedded shaded top-down preview", target ? resized_targets.error() : target.error());
            r.embedded_preview_texture.reset();
            return false;
        }
        p.target = std::move(*target);
        p.width = width;
        p.height = height;
        // A failure to publish is reported but does not stop the frame; the scene is still drawn
        // into the new target.
        if (auto published = publish_texture(r, p); !published) report(r, "Embedded shaded top-down preview", published.error());
        resized = true;
    }
    EmbeddedPreview& p = *r.embedded_preview;
    r.embedded_preview_texture = kEmbeddedPreviewTextureId;

    const SliceController& slice = *r.camera.slice;
    // A copy, which stays valid after the swap, when r.camera is the preview's camera and no
    // longer the one slice refers to.
    const scene::SliceIndicator indicator = slice_indicator_of(slice, inputs);
    PreviewCamera view;
    view.half_height = preview_half_height(slice.half_length, height, r.pixels_per_point, request.zoom);
    view.centre_x = slice.centre.x + finite_or(request.pan[0], 0.0);
    view.centre_y = slice.centre.y + finite_or(request.pan[1], 0.0);
    view.base_z = slice.centre.z;
    const std::uint64_t fingerprint = embedded_preview_fingerprint(inputs, width, height, view, indicator);

    const auto now = Clock::now();
    const auto& last = r.camera.last_interaction;
    // An interaction stamped later than now also counts as recent. The hold keeps the preview
    // drawing for a short while after the last input.
    const bool recent = last && (now < *last || now - *last < kInteractionHold);
    // The stored fingerprint is optional, and an empty one differs from every value, so the first
    // frame draws. A resized target is blank and needs drawing even if nothing else changed.
    const bool again = resized || r.camera.drag_button.has_value() || inputs.camera_moving ||
                       camera_motion_active(r.camera) || recent || r.scene_streaming ||
                       r.embedded_preview_fingerprint != fingerprint;
    if (!again) return false;
    r.embedded_preview_fingerprint = fingerprint;

    set_top_down_camera(p.view.camera, r, view, width, height);
    swap_per_view_state(r, p.view);
    auto encoder = r.device.create_command_encoder("Embedded top-down full scene encoder");
    // The status is kept instead of returned at once, because the second swap must run on failure
    // too; otherwise the main view would go on with the preview's camera and targets.
    const Status recorded = record_top_down(
        r, encoder, p.target.view, width, height, view, indicator, inputs,
        {p.overlay, p.overlay_vertices, p.overlay_capacity, p.vertex_scratch, "Embedded top-down slice overlay",
         "Embedded top-down slice indicator pass"});
    swap_per_view_state(r, p.view);
    if (!recorded) {
        report(r, "Embedded top-down full scene encoder", recorded.error());
        // The encoder is dropped unfinished, so no part of the failed recording is submitted.
        return false;
    }
    auto commands = encoder.finish();
    Status submitted = commands ? r.queue.submit(*commands) : Status{std::unexpected(commands.error())};
    if (!submitted) {
        report(r, "Embedded top-down full scene encoder", submitted.error());
        // The fingerprint was stored before recording; clearing it makes the next frame draw again
        // although the scene is the same.
        r.embedded_preview_fingerprint.reset();
        return false;
    }
    r.repeated_errors.succeeded("Embedded top-down full scene encoder");
    return true;
}

// Configures the surface before remaking the targets, and skips the targets if that fails. The
// redraw is requested and the preview put back in either case, with the error left to the returned
// status.
Status resize_preview_targets(SceneRenderer& r, std::uint32_t width, std::uint32_t height) {
    if (!r.top_down_preview || width == 0 || height == 0) return {};
    std::unique_ptr<TopDownPreview> p = std::move(r.top_down_preview);
    p->configuration.width = width;
    p->configuration.height = height;
    p->width = width;
    p->height = height;
    Status done = p->surface.configure(r.device, p->configuration);
    if (done) done = resize_view_targets(r, p->view, width, height);
    if (p->window) p->window->request_redraw();
    r.top_down_preview = std::move(p);
    return done;
}

std::optional<gpu::SurfaceErrorKind> draw_top_down_preview(SceneRenderer& r, const FrameInputs& inputs,
                                                           std::array<double, 3> centre, double half_height) {
    if (!r.top_down_preview || !r.camera.slice) return std::nullopt;
    // The preview is held locally while it is drawn, so every return below must move it back; one
    // that did not would destroy the window's surface and targets.
    std::unique_ptr<TopDownPreview> p = std::move(r.top_down_preview);
    auto acquired = p->surface.get_current_texture();
    if (!acquired) {
        r.top_down_preview = std::move(p);
        return acquired.error().kind;
    }
    // The window may have changed size before its resize event arrived: the targets follow the texture.
    const std::uint32_t width = acquired->texture.width(), height = acquired->texture.height();
    if (width != p->view.target_size[0] || height != p->view.target_size[1]) {
        if (auto resized = resize_view_targets(r, p->view, width, height); !resized) {
            report(r, "Top-down full scene encoder", resized.error());
            r.top_down_preview = std::move(p);
            return std::nullopt;
        }
        p->width = width;
        p->height = height;
    }
    // The view's format has to equal the one the overlay pipeline was built for. Both are the sRGB
    // form of the main format, which choose_preview_surface_configuration copies into this
    // configuration.
    auto view_of_surface = acquired->texture.create_view({"Top-down preview surface view", gpu::srgb_form(p->configuration.format)});
    if (!view_of_surface) {
        report(r, "Top-down full scene encoder", view_of_surface.error());
        r.top_down_preview = std::move(p);
        return std::nullopt;
    }
    const scene::SliceIndicator indicator = slice_indicator_of(*r.camera.slice, inputs);
    PreviewCamera view{centre[0], centre[1], centre[2], half_height};
    set_top_down_camera(p->view.camera, r, view, width, height);
    swap_per_view_state(r, p->view);
    auto encoder = r.device.create_command_encoder("Top-down full scene encoder");
    const Status recorded =
        record_top_down(r, encoder, *view_of_surface, width, height, view, indicator, inputs,
                        {p->overlay, p->overlay_buffer, p->overlay_capacity, p->vertex_scratch, "Top-down slice overlay",
                         "Top-down slice indicator pass"});
    swap_per_view_state(r, p->view);
    // Submission is attempted only after a complete recording, so one report below covers failures
    // in recording, finishing and submitting.
    Status submitted = recorded;
    if (submitted) {
        auto commands = encoder.finish();
        submitted = commands ? r.queue.submit(*commands) : Status{std::unexpected(commands.error())};
    }
    if (!submitted) report(r, "Top-down full scene encoder", submitted.error());
    // A failed present is logged as a warning and not returned: the result carries only errors
    // from acquiring the texture, so nullopt does not prove that an image was shown.
    if (auto presented = p->surface.present(); !presented && r.repeated_errors.first("Top-down preview surface", presented.error().message))
        r.log.log(kLevelWarning, kInitTarget, fmt::format("Top-down preview surface: {}", presented.error().message));
    r.top_down_preview = std::move(p);
    return std::nullopt;
}

}  // namespace vantric::rendering::graphics
