/*
 * Draws the scene from straight above, either as a full-size map returned as pixels or as a
 * preview picture kept on the GPU. Both paths borrow the renderer: they aim the camera of a
 * separate per-view state, swap that state in, encode the scene passes and swap it back. The map
 * path works tile by tile, reads the tiles back and then brings the shared caches back in line
 * with the main view. The preview path does no cache sync of its own, so it counts on the caches
 * already matching its inputs, and it skips drawing while fingerprint and size are unchanged.
 */
#include "rendering/graphics/plot_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "model/siphash.h"
#include "rendering/graphics/fingerprints.h"
#include "rendering/graphics/frame.h"
#include "rendering/graphics/interface_renderer.h"
#include "rendering/graphics/passes.h"
#include "rendering/graphics/point_cloud_gpu.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_caches.h"
#include "rendering/graphics/screenshot.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;

namespace {

// Rounds of residency and drawing per tile before the map is kept as it is: each round uploads what the
// previous draw asked for.
constexpr int kResidencyRounds = 64;

// The renderer's per-view state is the map's while this lives.
class SwappedView {
public:
    // The same swap runs on entry and on exit, so the second undoes the first, also when a failed
    // step returns early from the scope. A copy would swap once too often, hence the deleted copy
    // operations.
    SwappedView(SceneRenderer& r, PerViewState& v) : r_(r), v_(v) { swap_per_view_state(r_, v_); }
    ~SwappedView() { swap_per_view_state(r_, v_); }
    SwappedView(const SwappedView&) = delete;
    SwappedView& operator=(const SwappedView&) = delete;

private:
    SceneRenderer& r_;
    PerViewState& v_;
};

// Without caches there is nothing to wait for, and the null test has to come before scene_caches
// is used.
bool point_clouds_want_rounds(const SceneRenderer& r) {
    return r.caches && scene::residency_needs_frames(scene_caches(r).point_clouds.residency);
}

Status submit(SceneRenderer& r, gpu::CommandEncoder& encoder) {
    auto commands = VANTRIC_TRY(encoder.finish());
    return r.queue.submit(commands);
}

// The caches in line with `inputs`, rebuilding the document, in a command buffer of their own.
Status resync(SceneRenderer& r, const FrameInputs& inputs, const char* label) {
    // The caches may still hold what the plot inputs put there, without selection or overlay, so
    // both flags are raised to have the sync rebuild from the given inputs.
    r.document.gate.document_dirty = true;
    r.editor.overlay_dirty = true;
    auto encoder = r.device.create_command_encoder(label);
    sync_scene_caches(r, encoder, inputs);
    return submit(r, encoder);
}

}  // namespace

// Two of the four terms grow with the sample count and two do not: 1 sample gives 16 bytes, 4
// samples give 40. A count of 0 is taken as 1.
std::uint64_t plot_tile_bytes_per_pixel(std::uint32_t sample_count) {
    const std::uint64_t s = std::max<std::uint32_t>(sample_count, 1);
    return 4 * s + 4 * s + 4 + 4;
}

// Halves the side until a square tile fits a quarter of the device memory, capped at 512 MiB. With
// 4 samples and 2 GiB or more, 4096 px would need 640 MiB, so the side becomes 2048 at 160 MiB;
// with 1 sample 4096 px needs 256 MiB and stays.
std::optional<std::uint32_t> plot_tile_side(std::uint32_t max_texture_side, std::uint64_t device_memory,
                                            std::uint32_t sample_count) {
    constexpr std::uint32_t kSmallest = 256;
    const std::uint64_t budget = std::min<std::uint64_t>(device_memory / 4, 512ull << 20);
    const std::uint64_t per_pixel = plot_tile_bytes_per_pixel(sample_count);
    std::uint32_t side = std::min<std::uint32_t>(max_texture_side, 4096);
    while (side > kSmallest && std::uint64_t(side) * side * per_pixel > budget) side /= 2;
    // The loop stops at 256 px or below whether or not the tile fits, so the budget is tested once
    // more. A texture limit of 0 also ends here with no value.
    if (side == 0 || std::uint64_t(side) * side * per_pixel > budget) return std::nullopt;
    return side;
}

// Works on a copy, so the caller's inputs keep the selection, hover, tool and overlay state that
// is cleared here for the plot.
FrameInputs plot_inputs_of(const FrameInputs& inputs) {
    FrameInputs plot = inputs;
    plot.items.selected = nullptr;
    plot.items.highlighted = nullptr;
    plot.dialog_pick_items = nullptr;
    plot.hovered_object.reset();
    plot.edited_text.reset();
    plot.tools = ToolPreviews{};
    plot.overlay = scene::EditorOverlayInputs{};
    plot.dynamic = scene::DynamicSceneInputs{};
    plot.top_down_preview.reset();
    plot.interface = nullptr;
    plot.camera_moving = false;
    return plot;
}

Result<std::vector<std::uint8_t>> render_plot_map(SceneRenderer& r, std::uint32_t width, std::uint32_t height,
                                                  const PlotMapRequest& request, const FrameInputs& inputs) {
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    // Checked before any allocation, since the size of the pixel buffer grows with width times
    // height.
    if (width > kPlotMapSideLimit || height > kPlotMapSideLimit)
        return fail("A {}×{} px map exceeds the {} px limit of a drawing; lower the plot resolution", width, height,
                    kPlotMapSideLimit);
    const std::uint32_t texture_limit = r.device.limits().max_texture_dimension_2d;
    const auto tile = plot_tile_side(texture_limit, r.device.device_memory_size(), r.sample_count);
    if (!tile)
        return fail("This device's {} MiB of GPU memory cannot hold a tile of the drawing's map; lower the plot "
                    "resolution",
                    r.device.device_memory_size() >> 20);
    const gpu::TextureFormat format = gpu::srgb_form(r.surface_configuration.format);
    const gpu::TextureFormat linear = gpu::linear_form(format);
    // Testing the linear form lets both the sRGB and the linear variants of the two formats
    // through. The map buffer and the row copies below rely on 4 bytes per pixel.
    if (linear != gpu::TextureFormat::Rgba8Unorm && linear != gpu::TextureFormat::Bgra8Unorm)
        return fail("Unsupported surface format for plot export: {}", gpu::format_name(linear));

    PerViewState view;
    VANTRIC_TRY(make_preview_view_state(r, view, *tile, *tile, "Plot Map Camera", "Plot Map Camera bind group"));
    auto target = VANTRIC_TRY(r.device.create_texture({"Plot Map Target", *tile, *tile, 1, 1, format,
                                                       gpu::TextureUsage::CopySrc | gpu::TextureUsage::RenderAttachment}));
    auto target_view = VANTRIC_TRY(target.create_view());
    // The row pitch comes from the full tile side and is kept for the narrower tiles at the right
    // edge, so one readback buffer serves all tiles.
    const std::uint32_t padded = padded_row_bytes(*tile);
    auto readback = VANTRIC_TRY(r.device.create_buffer({"Plot Map Readback Buffer", std::uint64_t(padded) * *tile,
                                                        gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst}));

    const FrameInputs plot = plot_inputs_of(inputs);
    // One scale, taken from the height, serves both axes and all tiles. The floor of 1e-4 keeps a
    // zero or negative half height from collapsing the view.
    const double metres_per_pixel = 2.0 * std::max(request.half_height, 1e-4) / height;
    std::vector<std::uint8_t> map(std::size_t(width) * height * 4);

    // Every tile is an orthographic slice of the one map, so the tiles meet without a seam.
    auto render_tile = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t tw, std::uint32_t th) -> Status {
        PreviewCamera camera;
        // The tile's centre is measured in pixels from the map's centre. For a 3000 px wide map
        // with 2048 px tiles, the first centre lies at 1024 - 1500 = -476 and the second, 952 px
        // wide, at 2524 - 1500 = 1024; both put their shared edge at 548.
        camera.centre_x = request.centre[0] + ((x0 + tw / 2.0) - width / 2.0) * metres_per_pixel;
        // Subtracted because pixel rows count downwards while the map's y grows upwards.
        camera.centre_y = request.centre[1] - ((y0 + th / 2.0) - height / 2.0) * metres_per_pixel;
        camera.base_z = request.centre[2];
        // Follows the tile's own height, so a short tile in the last row keeps the same metres per
        // pixel.
        camera.half_height = th * metres_per_pixel / 2.0;
        set_top_down_camera(view.camera, r, camera, tw, th);
        {
            SwappedView swapped(r, view);
            update_camera_uniform(r.camera_uniform, r.camera, 1, CameraClock::now());
            // Set between the camera update and the buffer write, so that the uploaded uniform
            // carries this tile's size and not the full target's.
            r.camera_uniform.viewport = {static_cast<float>(tw), static_cast<float>(th), 1.0f, 1.0f};
            r.camera_uniform.viewport_origin = {0.0f, 0.0f, 0.0f, 0.0f};
            VANTRIC_TRY(r.queue.write_buffer_value(r.camera_buffer, 0, r.camera_uniform));
            for (int round = 0; round < kResidencyRounds; ++round) {
                auto encoder = r.device.create_command_encoder("Plot Map Encoder");
                // The rebuild is forced once per tile; later rounds keep the document and just let
                // the point clouds catch up.
                if (round == 0) {
                    r.document.gate.document_dirty = true;
                    r.editor.overlay_dirty = true;
                }
                sync_scene_caches(r, encoder, plot);
                encode_scene_passes(r, encoder, target_view, {0, 0, tw, th}, plot, SceneView::Plot);
                // Copied in every round because it is known only after the submit whether another
                // round follows. A later round overwrites the earlier picture, so the readback
                // ends up with the last one.
                encoder.copy_texture_to_buffer(target, {}, readback, 0, padded, {tw, th, 1});
                VANTRIC_TRY(submit(r, encoder));
                if (!point_clouds_want_rounds(r)) break;
            }
        }
        auto rows = readback.map_read();
        if (!rows) return std::unexpected(std::move(rows.error()).context("Plot buffer map failed"));
        auto tile_image = readback_image(*rows, padded, tw, th, format, {0, 0, tw, th});
        // Unmapped before the image's error is looked at, so the buffer is released on both
        // outcomes.
        readback.unmap();
        if (!tile_image) return std::unexpected(std::move(tile_image.error()));
        // Copied row by row because a tile row is tw pixels long but a map row is width pixels. In
        // a 3000 px wide map, row 1 of the tile at x0 = 2048 starts at byte (3000 + 2048) * 4 =
        // 20192.
        for (std::uint32_t y = 0; y < th; ++y)
            std::memcpy(map.data() + (std::size_t(y0 + y) * width + x0) * 4,
                        tile_image->pixels.data() + std::size_t(y) * tw * 4, std::size_t(tw) * 4);
        return {};
    };

    // From here on a failure is held in this status instead of being returned, so the loops stop
    // at the first bad tile and the restore below still runs.
    Status rendered{};
    for (std::uint32_t y0 = 0; y0 < height && rendered; y0 += *tile)
        for (std::uint32_t x0 = 0; x0 < width && rendered; x0 += *tile)
            rendered = render_tile(x0, y0, std::min(*tile, width - x0), std::min(*tile, height - y0));
    // The main view's caches, selection included, whatever became of the map.
    const Status restored = resync(r, inputs, "Plot Map Restore Encoder");
    update_camera_uniform(r, inputs.settings.block_model_interaction_resolution_divisor);
    // The drawing error goes first when both steps failed, since it is what kept the map from
    // being made.
    if (!rendered) return std::unexpected(std::move(rendered.error()));
    if (!restored) return std::unexpected(restored.error());
    return map;
}

// Covers the scene view as well as the requested size, centre and half height, so a change in one
// of them leads to a new drawing.
std::uint64_t plot_preview_fingerprint(const FrameInputs& inputs, const PlotPreviewRequest& request) {
    model::SipHasher13 h;
    h.write_u64(graphics::scene_view_fingerprint(inputs));
    h.write_u32(request.width);
    h.write_u32(request.height);
    for (const double v : request.centre) h.write_f64(v);
    h.write_f64(request.half_height);
    return h.finish();
}

void set_plot_preview_request(SceneRenderer& r, std::optional<PlotPreviewRequest> request) {
    scene_caches(r).plot_preview_request = request;
}

// Empty before the caches exist, while no preview is requested and after a failed drawing.
std::optional<std::uint64_t> plot_preview_texture(const SceneRenderer& r) {
    return r.caches ? scene_caches(r).plot_preview_texture : std::nullopt;
}

// Returns true only when a new picture was drawn and submitted; a missing request, an unchanged
// picture and a failure all give false.
bool render_plot_preview(SceneRenderer& r, const FrameInputs& inputs) {
    SceneCaches& caches = scene_caches(r);
    // Withdrawing the request drops the cached target along with its fingerprint and texture id.
    if (!caches.plot_preview_request) {
        caches.plot_preview.reset();
        caches.plot_preview_fingerprint.reset();
        caches.plot_preview_texture.reset();
        return false;
    }
    const PlotPreviewRequest request = *caches.plot_preview_request;
    const std::uint32_t width = std::max(request.width, 1u), height = std::max(request.height, 1u);
    const std::uint64_t fingerprint = plot_preview_fingerprint(inputs, request);
    if (caches.plot_preview && caches.plot_preview_fingerprint == fingerprint && caches.plot_preview->width == width &&
        caches.plot_preview->height == height) {
        caches.plot_preview_texture = kPlotPreviewTextureId;
        return false;
    }
    // The lambda gathers the early returns of all steps into one status, so failures are handled
    // in a single place below.
    auto rendered = [&]() -> Status {
        if (!caches.plot_preview || caches.plot_preview->width != width || caches.plot_preview->height != height) {
            auto preview = std::make_shared<PlotPreview>();
            preview->target = VANTRIC_TRY(scene::create_embedded_preview_target(r.device, r.surface_configuration.format,
                                                                                width, height));
            VANTRIC_TRY(make_preview_view_state(r, preview->view, width, height, "Plot Preview Camera",
                                                "Plot Preview Camera bind group"));
            preview->width = width;
            preview->height = height;
            if (r.ui)
                VANTRIC_TRY(set_interface_texture_view(*r.ui, r.device, kPlotPreviewTextureId, preview->target.texture,
                                                       preview->target.interface_view));
            // Stored only after every creation step succeeded, so a failed resize leaves the
            // previous target and its matching size in place.
            caches.plot_preview = std::move(preview);
        }
        PlotPreview& p = *caches.plot_preview;
        PreviewCamera camera{request.centre[0], request.centre[1], request.centre[2], std::max(request.half_height, 1e-4)};
        set_top_down_camera(p.view.camera, r, camera, width, height);
        auto encoder = r.device.create_command_encoder("Plot Map Encoder");
        {
            SwappedView swapped(r, p.view);
            update_camera_uniform(r.camera_uniform, r.camera, 1, CameraClock::now());
            r.camera_uniform.viewport = {static_cast<float>(width), static_cast<float>(height), 1.0f, 1.0f};
            r.camera_uniform.viewport_origin = {0.0f, 0.0f, 0.0f, 0.0f};
            VANTRIC_TRY(r.queue.write_buffer_value(r.camera_buffer, 0, r.camera_uniform));
            // Draws the caller's inputs as they are, in a single pass without residency rounds.
            encode_scene_passes(r, encoder, p.target.view, {0, 0, width, height}, inputs, SceneView::PlotPreview);
        }
        return submit(r, encoder);
    }();
    if (!rendered) {
        if (r.repeated_errors.first("Plot Preview", rendered.error().chain()))
            r.log.user(kLevelError, kInitTarget, fmt::format("Plot Preview: {}", rendered.error().chain()));
        // Clearing the fingerprint makes the next call try again even if nothing has changed, and
        // clearing the id keeps a stale picture from being offered.
        caches.plot_preview_fingerprint.reset();
        caches.plot_preview_texture.reset();
        return false;
    }
    r.repeated_errors.succeeded("Plot Preview");
    // Recorded only after a successful submit. The redraw requested below then finds a matching
    // fingerprint if the inputs stay the same, so it does not trigger another drawing.
    caches.plot_preview_fingerprint = fingerprint;
    caches.plot_preview_texture = kPlotPreviewTextureId;
    if (r.window) r.window->request_redraw();
    return true;
}

}  // namespace vantric::rendering::graphics
