#include "rendering/graphics/frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>
#include <tbb/task_arena.h>

#include "rendering/graphics/block_model_passes.h"
#include "rendering/graphics/grid_uniform.h"
#include "rendering/graphics/main_scene_cache.h"
#include "rendering/graphics/plot_map.h"
#include "rendering/graphics/point_cloud_gpu.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/raster_cache.h"
#include "rendering/graphics/scene_caches.h"
#include "rendering/graphics/screenshot.h"
#include "rendering/graphics/scene_streams.h"
#include "rendering/graphics/slice_preview.h"
#include "rendering/graphics/top_down_preview.h"
#include "rendering/scene/block_model_gpu_cache.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;
using Clock = std::chrono::steady_clock;

SceneRenderer::SceneRenderer() = default;
SceneRenderer::~SceneRenderer() = default;
SceneRenderer::SceneRenderer(SceneRenderer&&) noexcept = default;
SceneRenderer& SceneRenderer::operator=(SceneRenderer&&) noexcept = default;

void invalidate_scene_caches(SceneRenderer& renderer) {
    renderer.document.gate.document_dirty = true;
    renderer.editor.overlay_dirty = true;
    renderer.cached_scene_fingerprint.reset();
    renderer.cached_view_fingerprint.reset();
    renderer.view_bounds.reset();
}

void reset_dataset_view_caches(SceneRenderer& renderer) {
    renderer.dataset_view_cache.reset();
    renderer.dataset_draw_count = 0;
    renderer.dataset_chunk_count = 0;
}

RenderFrameError render_frame_error(gpu::SurfaceErrorKind kind) {
    switch (kind) {
        case gpu::SurfaceErrorKind::Timeout: return RenderFrameError::Timeout;
        case gpu::SurfaceErrorKind::Outdated: return RenderFrameError::Outdated;
        case gpu::SurfaceErrorKind::Lost: return RenderFrameError::Lost;
        case gpu::SurfaceErrorKind::OutOfMemory:
        case gpu::SurfaceErrorKind::Other: return RenderFrameError::Validation;
    }
    return RenderFrameError::Validation;
}

std::string_view render_frame_error_name(RenderFrameError error) {
    switch (error) {
        case RenderFrameError::Timeout: return "Timeout";
        case RenderFrameError::Occluded: return "Occluded";
        case RenderFrameError::Outdated: return "Outdated";
        case RenderFrameError::Lost: return "Lost";
        case RenderFrameError::Validation: return "Validation";
    }
    return "Validation";
}

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

// A NaN operand is ignored in favour of the other one.
double nan_min(double a, double b) { return std::fmin(a, b); }
double nan_max(double a, double b) { return std::fmax(a, b); }

double clamp_or(double value, double lo, double hi, double fallback) {
    return std::isnan(value) ? fallback : std::clamp(value, lo, hi);
}

// Reported once per object and cause until the object works again.
void report_failure(SceneRenderer& r, std::string_view target, std::string_view object, const Error& error) {
    if (r.repeated_errors.first(object, error.chain()))
        r.log.user(kLevelError, target, fmt::format("{}: {}", object, error.chain()));
}

// The clip range the view's camera computes from the visible scene; the camera keeps it in its own fields.
std::array<double, 2> scene_clip_range(const SceneRenderer& r, const FrameInputs&) {
    return {r.camera.near, r.camera.far};
}

// The frame's camera uniform: the camera's view-projection with the vertical exaggeration and the interaction
// scale of the block-model passes, and the viewport of the 3-D view.
void write_camera_uniform(SceneRenderer& r, const FrameInputs& inputs) {
    auto& u = r.camera_uniform;
    if (inputs.camera_moving) r.camera.last_interaction = Clock::now();
    update_camera_uniform(u, r.camera, inputs.settings.block_model_interaction_resolution_divisor, Clock::now());
    u.viewport[0] = static_cast<float>(r.viewport_rect.width);
    u.viewport[1] = static_cast<float>(r.viewport_rect.height);
    u.viewport_origin = {static_cast<float>(r.viewport_rect.x), static_cast<float>(r.viewport_rect.y), 0.0f, 0.0f};
    if (auto written = r.queue.write_buffer_value(r.camera_buffer, 0, u); !written)
        report_failure(r, kInitTarget, "Camera Buffer", written.error());
}

struct SurfaceViews {
    gpu::Texture texture;
    gpu::TextureView scene;      // sRGB form: the scene is drawn through it
    gpu::TextureView interface;  // non-sRGB form: the interface is drawn through it
};

std::expected<SurfaceViews, RenderFrameError> acquire_surface_views(SceneRenderer& r) {
    SurfaceViews views;
    if (r.surface) {
        auto acquired = r.surface.get_current_texture();
        if (!acquired) return std::unexpected(render_frame_error(acquired.error().kind));
        views.texture = std::move(acquired->texture);
    } else if (r.offscreen_surface) {
        views.texture = *r.offscreen_surface;
    } else {
        return std::unexpected(RenderFrameError::Validation);
    }
    auto scene = views.texture.create_view({"Surface sRGB View", gpu::srgb_form(views.texture.format())});
    auto interface = views.texture.create_view({"Surface Interface View", gpu::linear_form(views.texture.format())});
    if (!scene || !interface) {
        report_failure(r, kInitTarget, "Surface Texture", scene ? interface.error() : scene.error());
        return std::unexpected(RenderFrameError::Validation);
    }
    views.scene = std::move(*scene);
    views.interface = std::move(*interface);
    return views;
}

// The depths along the view of the points of one pass over the previews.
struct DepthSpan {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
};

}  // namespace

std::array<double, 2> widen_clip_range_for_previews(const ViewCamera& camera, const ToolPreviews& previews,
                                                    std::array<double, 2> clip) {
    const DVec3 dir = view_direction(camera.eye, camera.target, camera.yaw, camera.pitch);
    const double oz = camera.scene_origin.z;
    const double exaggeration = camera.vertical_scale;
    auto note = [&](DepthSpan& span, const model::Vec3& p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
        const double depth = ((p.z - oz) * exaggeration + oz - camera.eye.z) * dir.z + (p.y - camera.eye.y) * dir.y +
                             (p.x - camera.eye.x) * dir.x;
        if (std::isnan(depth)) return;
        span.min = std::min(span.min, depth);
        span.max = std::max(span.max, depth);
    };

    DepthSpan first;
    const bool line_tool = !previews.placed_vertices.empty();
    if (line_tool || previews.circle_centre) {
        for (const auto& p : previews.placed_vertices) note(first, p);
        if (line_tool && previews.cursor_point && !previews.finish_prompt) note(first, *previews.cursor_point);
        if (previews.circle_centre) {
            const model::Vec3 c = *previews.circle_centre;
            std::optional<double> radius;
            double typed = 0.0;
            const auto text = previews.circle_radius_text;
            if (!text.empty()) {
                auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), typed);
                if (error == std::errc() && end == text.data() + text.size() && std::isfinite(typed) && typed > 0.0)
                    radius = typed;
            }
            if (!radius && previews.cursor_point) {
                const double d = std::hypot(previews.cursor_point->x - c.x, previews.cursor_point->y - c.y);
                if (std::isfinite(d) && d > kEpsilon) radius = d;
            }
            if (radius) {
                double hx = dir.x, hy = dir.y;
                const double h2 = hx * hx + hy * hy;
                if (h2 <= kEpsilon) {
                    hx = 1.0;
                    hy = 0.0;
                } else {
                    const double h = std::sqrt(h2);
                    hx /= h;
                    hy /= h;
                }
                note(first, {c.x - *radius * hx, c.y - *radius * hy, c.z});
                note(first, {c.x + *radius * hx, c.y + *radius * hy, c.z});
            }
        }
    }
    DepthSpan second;
    if (previews.batter_berm_open)
        for (const auto& line : previews.batter_berm_previews)
            for (const auto& p : line) note(second, p);

    DepthSpan third;
    for (const auto& p : previews.marked_points) note(third, p);

    double near = clip[0], far = clip[1];
    for (const DepthSpan& span : {first, second, third}) {
        if (!std::isfinite(span.min)) continue;
        double dmin = span.min;
        const double margin = nan_max(0.25 * camera.view_distance, 1.0);
        const double dmax = span.max + margin;
        if (camera.perspective) {
            const double nl = camera.near_clip_limit;
            double far2 = std::isnan(2.0 * nl) ? dmax : nan_max(dmax, 2.0 * nl);
            if (dmax > nl) {
                far2 = nan_max(far2, far);
                dmin = dmin - nan_min(margin, 0.1 * nan_max(dmin, 0.0));
                const double near2 = nan_min(nan_max(dmin, nl), far2 * 0.9999999999999998);
                near = nan_min(near, near2);
            } else {
                far2 = nan_max(far2, far);
            }
            far = nan_min(far2, near + camera.max_clip_span);
        } else {
            near = nan_min(near, dmin - margin);
            far = nan_max(nan_max(far, dmax), near + 1.0);
        }
    }
    return {near, far};
}

SceneCacheSync sync_scene_caches(SceneRenderer& r, gpu::CommandEncoder& encoder, const FrameInputs& inputs) {
    SceneCacheSync out;
    // Some caches are built with parallel loops on the threads the jobs use too. Isolated, the interface thread
    // takes only the caches' own tasks while it waits, never a piece of a job's work.
    tbb::this_task_arena::isolate([&] {
        // 8. to 16. Rasters, triangulations, block models, drill holes, point clouds and design points, each by
        // its own step.
        sync_raster_cache(r, inputs);
        {
            std::unordered_set<std::uint64_t> drapeable;
            for (const auto& raster : inputs.rasters)
                if (raster.visible) drapeable.insert(raster.id.value);
            out.surfaces_landing = sync_triangulation_gpu_cache(r, inputs, drapeable);
        }
        out.block_models_building = sync_block_models(r, inputs);
        sync_drill_hole_instances(r, inputs);
        update_point_cloud_residency(r, encoder, inputs);
        sync_design_point_instances(
            r, inputs, r.document.gate.document_dirty || inputs.design_revision != r.document.gate.built_revision);
        // 17. The document, dynamic-scene and editor-overlay streams.
        out.streams_changed = update_scene_streams(r, inputs).any();
    });
    return out;
}

std::expected<FrameOutput, RenderFrameError> render_frame(SceneRenderer& r, const FrameInputs& inputs) {
    FrameOutput out;
    // What the application marked changed since the last frame.
    if (r.scene_changed || r.rebuild_scene_streams || r.frame_state_stale) {
        r.document.gate.document_dirty = true;
        r.editor.overlay_dirty = true;
        r.scene_changed = r.rebuild_scene_streams = r.frame_state_stale = false;
    }

    // 1. View constants; a dirty document or overlay forces the scene to be recorded.
    r.camera.vertical_scale = clamp_or(inputs.vertical_exaggeration, 0.1, 20.0, 1.0);
    const bool forced_at_start = r.document.gate.document_dirty || r.editor.overlay_dirty;

    // 2. Clip range: from the visible scene, widened for the tools' previews; the slab in the slice view.
    std::array<double, 2> clip{};
    if (!r.camera.slice) {
        clip = widen_clip_range_for_previews(r.camera, inputs.tools, scene_clip_range(r, inputs));
    } else {
        const SlicePanelValues panel = inputs.slice.value_or(SlicePanelValues{});
        const double thickness = clamp_or(panel.thickness, 0.1, 1'000'000.0, 0.1);
        r.camera.slice->move_speed = clamp_or(panel.move_speed, 0.0, 1'000'000.0, 0.0);
        r.camera.slice->turn_rate = clamp_or(panel.turn_speed_degrees, 1.0, 720.0, 1.0) * std::numbers::pi / 180.0;
        const double h = std::max(0.5 * thickness, 1.0);
        clip = {-h, h};
        SliceViewState slice;
        slice.centre = r.camera.slice->centre;
        slice.direction = r.camera.slice->direction;
        const double width = static_cast<float>(r.viewport_rect.width);
        const double height = static_cast<float>(r.viewport_rect.height);
        slice.visible_width = std::max(width / std::max(height, 1.0) * r.camera.view_distance, 0.0001);
        out.slice = slice;
    }
    r.camera.near = clip[0];
    r.camera.far = clip[1];
    r.clip_range = clip;
    out.clip_range = clip;

    // 3. and 4. Camera and grid uniforms.
    write_camera_uniform(r, inputs);
    update_grid_uniform(r.grid_uniform, r.camera.scene_origin, inputs.settings.background, r.camera,
                        r.camera.perspective, r.camera.fly, r.camera.view_distance, r.camera.vertical_scale);
    if (auto written = r.queue.write_buffer_value(r.grid_buffer, 0, r.grid_uniform); !written)
        report_failure(r, kInitTarget, "XY Grid Uniform Buffer", written.error());

    // 5. Block-model volume usage feedback that arrived, taken in without waiting.
    poll_block_model_volume_feedback(r);

    // 6. The surface's next texture. A hidden window has none to give; the event loop waits for it to show.
    if (r.occluded) return std::unexpected(RenderFrameError::Occluded);
    if (r.window) {
        const auto size = r.window->inner_size();
        if (size.width == 0 || size.height == 0) return std::unexpected(RenderFrameError::Occluded);
    }
    auto surface = acquire_surface_views(r);
    if (!surface) return std::unexpected(surface.error());

    // 7. The frame's encoder and the interface scale.
    auto encoder = r.device.create_command_encoder("Render Encoder");
    if (r.window) {
        const double scale = r.window->scale_factor();
        r.pixels_per_point = std::isfinite(scale) && scale > 0.0 ? static_cast<float>(scale) : 1.0f;
    }

    // 8. to 17. The scene caches and streams; `streaming_at_start` is the first half of the streaming test
    // (point clouds refining, block-model jobs in flight, surfaces still landing).
    const SceneCacheSync synced = sync_scene_caches(r, encoder, inputs);
    const bool streaming_at_start = synced.block_models_building || synced.surfaces_landing;

    // 18. The main scene: recorded again, or the cached image copied.
    const bool streaming = scene_still_streaming(r, inputs, streaming_at_start);
    r.scene_streaming = streaming;
    const MainSceneResult scene =
        encode_main_scene(r, encoder, surface->texture, surface->scene, inputs, forced_at_start || synced.streams_changed,
                          streaming);
    out.scene_recorded = scene.recorded;
    // The scene pass has just chosen the levels its point-cloud chunks want: a finer one than is resident
    // needs the next frame to upload it.
    r.scene_streaming = streaming || scene_still_streaming(r, inputs, false);

    // 19. A requested viewport image: the scene once more, without the interface, into its own target.
    prepare_screenshot(r, encoder, inputs);

    // 20. The docked top-down preview of the slice view, in its own command buffer submitted at once.
    render_embedded_preview(r, inputs);

    // 21. The engineering-drawing dialog's map preview, in its own command buffer submitted at once.
    render_plot_preview(r, inputs);

    // 22. The overlay projection for the interface follows here.

    // 23. The interface, over the scene.
    InterfaceRun run;
    if (inputs.interface) run = inputs.interface->run(r, inputs, encoder, surface->interface);
    out.repaint_delay = run.repaint_delay;
    if (run.scene_invalidated) {
        r.document.gate.document_dirty = true;
        r.editor.overlay_dirty = true;
    }
    ViewportRect viewport = run.viewport.value_or(
        ViewportRect{0, 0, r.surface_configuration.width, r.surface_configuration.height});
    if (viewport.width > 0 && viewport.height > 0 &&
        (viewport.x != r.viewport_rect.x || viewport.y != r.viewport_rect.y ||
         viewport.width != r.viewport_rect.width || viewport.height != r.viewport_rect.height)) {
        r.viewport_rect = viewport;
        r.camera.viewport = viewport;
        r.camera.aspect = static_cast<double>(viewport.width) / static_cast<double>(viewport.height);
    }

    // 24. Another frame while a button is held on the view, the camera moves or was touched less than 150 ms
    // ago, and while the scene still streams.
    const auto now = Clock::now();
    const auto& last = r.camera.last_interaction;
    const bool recent = last && (now < *last || now - *last < std::chrono::milliseconds(150));
    out.redraw = r.camera.drag_button.has_value() || inputs.camera_moving || recent || r.scene_streaming;

    // 25. Submit.
    auto commands = encoder.finish();
    if (!commands) {
        report_failure(r, kInitTarget, "Render Encoder", commands.error());
    } else if (auto submitted = r.queue.submit(*commands); !submitted) {
        report_failure(r, kInitTarget, "Render Encoder", submitted.error());
    } else {
        r.repeated_errors.succeeded("Render Encoder");
        ++r.statistics.submitted_frames;
    }

    // 26. The usage read-backs of a feedback frame, after its submission; their mappings complete in the next
    // frames.
    if (start_block_model_volume_readbacks(r, inputs)) out.redraw = true;

    // 27. Present. A surface that went out of date reports it again when the next frame acquires.
    if (r.surface) {
        if (auto presented = r.surface.present(); !presented) {
            if (r.repeated_errors.first("Surface", presented.error().message))
                r.log.log(kLevelWarning, kInitTarget, fmt::format("Surface: {}", presented.error().message));
        } else {
            r.repeated_errors.succeeded("Surface");
        }
    }

    // 28. A screenshot taken in this frame is read back and written.
    complete_screenshot(r);

    // 29.
    ++r.frame_counter;
    return out;
}

}  // namespace vantric::rendering::graphics
