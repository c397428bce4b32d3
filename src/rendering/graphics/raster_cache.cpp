/*
 * Keeps one set of GPU resources per loaded raster in step with the frame's inputs, and hands them
 * to the surface and plane drawing. Each frame the sync comes first: it makes the white fallback,
 * drops entries whose raster is no longer loaded, moves entries to a new scene origin and uploads
 * what is new or changed. Drawing then only reads the cache. The entry remembers the map, origin
 * and pixels it was built from, and comparing these decides between keeping, rewriting and
 * uploading.
 */
#include "rendering/graphics/raster_cache.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "rendering/graphics/frame_inputs.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_caches.h"
#include "rendering/projections.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;
using model::raster::WorldToUv;

namespace {

constexpr std::string_view kRasterTarget = "Vantric::rendering::scene::raster_cache";

std::array<double, 3> origin_of(const SceneRenderer& r) {
    const DVec3 o = r.camera.scene_origin;
    return {o.x, o.y, o.z};
}

// Any NaN counts as a change.
bool same_origin(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

// Folds the origin into the constant term, so a shader given origin-relative coordinates gets the
// same UV as from world ones. The sum is taken in double before narrowing, because large world
// coordinates would lose their fine digits in float. With ux 0.001, uy 0, ut -500 and ox 500000
// the constant becomes 0.
RasterMap raster_map_for(const WorldToUv& m, double ox, double oy) {
    RasterMap out;
    out.uv_x = {static_cast<float>(m.ux), static_cast<float>(m.uy), static_cast<float>(m.ut + m.ux * ox + m.uy * oy),
                0.0f};
    out.uv_y = {static_cast<float>(m.vx), static_cast<float>(m.vy), static_cast<float>(m.vt + m.vx * ox + m.vy * oy),
                0.0f};
    return out;
}

// Inverts the 2 × 2 part of the map by its determinant to find where each UV corner lies in the
// world, then subtracts the origin while still in double. With ux 0.01, vy -0.01, vt 1 and the
// other terms 0, UV (0, 0) lands at (0, 100) and UV (0, 1) at (0, 0). The corner order matters, as
// the four vertices are drawn without an index buffer.
std::optional<std::array<RasterPlaneVertex, 4>> raster_plane_vertices(const WorldToUv& m, double ox, double oy) {
    const double d = m.ux * m.vy - m.uy * m.vx;
    if (!std::isfinite(d) || !(std::fabs(d) >= 1e-30)) return std::nullopt;
    std::array<RasterPlaneVertex, 4> out;
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        const double u = corners[i][0], v = corners[i][1];
        const double x = (m.vy * (u - m.ut) - m.uy * (v - m.vt)) / d;
        const double y = (m.ux * (v - m.vt) - m.vx * (u - m.ut)) / d;
        out[i] = {{static_cast<float>(x - ox), static_cast<float>(y - oy)}, {corners[i][0], corners[i][1]}};
    }
    return out;
}

Result<RasterPixels> raster_texture_pixels(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t max_side) {
    const std::uint64_t w = std::max<std::uint32_t>(width, 1), h = std::max<std::uint32_t>(height, 1);
    // Counted in 64 bits: a picture of 65536 × 65536 needs 2^34 bytes, which would wrap to 0 in
    // 32.
    const std::uint64_t needed = w * h * 4;
    if (pixels.size() < needed)
        return fail("the picture of {}×{} pixels needs {} bytes and holds {}", w, h, needed, pixels.size());
    // The clamps below need an upper bound no smaller than their lower bound of 1.
    max_side = std::max<std::uint32_t>(max_side, 1);
    RasterPixels out;
    if (w <= max_side && h <= max_side) {
        out.width = static_cast<std::uint32_t>(w);
        out.height = static_cast<std::uint32_t>(h);
        out.pixels.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(needed));
        return out;
    }
    // Keep the aspect: the longer side becomes the limit.
    const double scale = static_cast<double>(max_side) / static_cast<double>(std::max(w, h));
    // 8192 × 2048 under a limit of 4096 scales by 0.5 to 4096 × 1024. A very thin picture can
    // floor to 0 on its short side, which the clamp lifts to 1.
    out.width = static_cast<std::uint32_t>(std::clamp<double>(std::floor(w * scale), 1, max_side));
    out.height = static_cast<std::uint32_t>(std::clamp<double>(std::floor(h * scale), 1, max_side));
    out.pixels.resize(std::size_t(out.width) * out.height * 4);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        // Takes the source row under the middle of the output row, in integers. Reducing 8 rows to
        // 2 reads rows 2 and 6 rather than 0 and 4, so the picture does not shift towards its
        // first row.
        const std::uint64_t sy = std::min<std::uint64_t>((y * 2 + 1) * h / (2 * out.height), h - 1);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint64_t sx = std::min<std::uint64_t>((x * 2 + 1) * w / (2 * out.width), w - 1);
            std::copy_n(pixels.data() + (sy * w + sx) * 4, 4, out.pixels.data() + (std::size_t(y) * out.width + x) * 4);
        }
    }
    return out;
}

// Builds the entry step by step and returns at the first refusal, so the caller never stores a
// half-made one. The pixels reference is left empty here; the sync sets it for real rasters, and
// the fallback has no need of it.
Result<RasterGpuEntry> upload_raster_texture(SceneRenderer& r, const RasterPixels& pixels, const WorldToUv& map,
                                             std::string label) {
    RasterGpuEntry entry;
    entry.texture = VANTRIC_TRY(r.device.create_texture({label, pixels.width, pixels.height, 1, 1,
                                                         gpu::TextureFormat::Rgba8UnormSrgb,
                                                         gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst}));
    VANTRIC_TRY(r.queue.write_texture(entry.texture, {}, std::as_bytes(std::span(pixels.pixels)), pixels.width * 4,
                                      {pixels.width, pixels.height, 1}));
    auto view = VANTRIC_TRY(entry.texture.create_view());
    gpu::SamplerDescriptor sampler_descriptor;
    sampler_descriptor.label = "Raster Surface Sampler";
    sampler_descriptor.mag_filter = gpu::FilterMode::Linear;
    sampler_descriptor.min_filter = gpu::FilterMode::Linear;
    auto sampler = VANTRIC_TRY(r.device.create_sampler(sampler_descriptor));
    const auto origin = origin_of(r);
    const RasterMap uniform = raster_map_for(map, origin[0], origin[1]);
    // CopyDst lets the sync rewrite this buffer, and the plane's vertices below, when the origin
    // moves, without touching the texture or the bind group.
    entry.map_uniform = VANTRIC_TRY(r.device.create_buffer_init("Raster World-to-UV Uniform",
                                                                gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst,
                                                                std::as_bytes(std::span(&uniform, 1))));
    entry.bind_group = VANTRIC_TRY(r.device.create_bind_group(
        {"Raster Surface Bind Group", r.layouts.raster_surface,
         {{0, view}, {1, sampler}, {2, gpu::BufferBinding{entry.map_uniform}}}}));
    // A map that cannot be inverted still gives a usable entry for draped surfaces; it merely has
    // no plane to draw.
    if (const auto plane = raster_plane_vertices(map, origin[0], origin[1]))
        entry.plane_vertices = VANTRIC_TRY(r.device.create_buffer_init(
            "Raster Plane Vertex Buffer", gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst,
            std::as_bytes(std::span(*plane))));
    entry.world_to_uv = map;
    entry.origin = origin;
    return entry;
}

// On failure the slot stays empty, so the next sync tries again.
void ensure_fallback_raster(SceneRenderer& r) {
    auto& caches = scene_caches(r);
    if (caches.fallback_raster) return;
    RasterPixels white;
    white.pixels = {255, 255, 255, 255};
    auto made = upload_raster_texture(r, white, WorldToUv{}, "Fallback Raster");
    if (!made) return on_gpu_error(r.log, made.error());
    caches.fallback_raster = std::move(*made);
}

void sync_raster_cache(SceneRenderer& r, const FrameInputs& inputs) {
    ensure_fallback_raster(r);
    auto& cache = scene_caches(r).rasters;
    std::unordered_set<std::uint64_t> loaded;
    for (const auto& raster : inputs.rasters)
        if (raster.preview) loaded.insert(raster.id.value);
    // Pruning goes by loaded previews, not visibility, so a hidden raster keeps its texture and
    // can be shown again without an upload.
    std::erase_if(cache, [&](const auto& item) { return !loaded.contains(item.first); });

    const auto origin = origin_of(r);
    const std::uint32_t max_side = r.device.limits().max_texture_dimension_2d;
    for (const auto& raster : inputs.rasters) {
        if (!raster.preview) continue;
        auto it = cache.find(raster.id.value);
        if (it != cache.end() &&
            (it->second.pixels.lock() != raster.preview || !(it->second.world_to_uv == raster.world_to_uv))) {
            cache.erase(it);
            it = cache.end();
        }
        if (it != cache.end()) {
            auto& entry = it->second;
            // The usual case once a raster is resident: nothing is written to the GPU.
            if (same_origin(entry.origin, origin)) continue;
            const RasterMap uniform = raster_map_for(entry.world_to_uv, origin[0], origin[1]);
            if (auto w = r.queue.write_buffer_value(entry.map_uniform, 0, uniform); !w) on_gpu_error(r.log, w.error());
            if (entry.plane_vertices)
                if (const auto plane = raster_plane_vertices(entry.world_to_uv, origin[0], origin[1]))
                    if (auto w = r.queue.write_buffer(*entry.plane_vertices, 0, std::as_bytes(std::span(*plane))); !w)
                        on_gpu_error(r.log, w.error());
            entry.origin = origin;
            continue;
        }
        // A picture that cannot be uploaded is reported once and tried again only when it changes.
        const std::string object = fmt::format("Raster '{}'", raster.name);
        const auto& size = raster.preview_size;
        auto pixels = raster_texture_pixels(*raster.preview, size.width, size.height, max_side);
        if (!pixels) {
            if (r.repeated_errors.first(object, pixels.error().chain()))
                r.log.user(kLevelError, kRasterTarget,
                           fmt::format("Raster '{}' is not shown: {}", raster.name, pixels.error().chain()));
            continue;
        }
        // Compared with sides of at least 1, since a side of 0 became 1 above and would otherwise
        // be reported as a reduction.
        if (pixels->width != std::max<std::uint32_t>(size.width, 1) ||
            pixels->height != std::max<std::uint32_t>(size.height, 1)) {
            if (r.repeated_errors.first(object, "downscaled"))
                r.log.user(kLevelError, kRasterTarget,
                           fmt::format("Raster '{}' of {}×{} pixels exceeds the device's texture limit of {}; it is "
                                       "shown at {}×{}",
                                       raster.name, size.width, size.height, max_side, pixels->width, pixels->height));
        }
        auto entry = upload_raster_texture(r, *pixels, raster.world_to_uv, raster.name);
        if (!entry) {
            on_gpu_error(r.log, entry.error());
            continue;
        }
        // Set only after the upload succeeded; without it the next sync would see a mismatch and
        // upload the same picture again.
        entry->pixels = raster.preview;
        cache.emplace(raster.id.value, std::move(*entry));
    }
}

// The reference points into the cache, so use it before the next sync, which may erase the entry.
// A raster that is not resident, for example after a failed upload, falls through to the fallback.
const gpu::BindGroup& raster_bind_group_for(const SceneRenderer& r, const std::optional<model::RasterTextureId>& raster) {
    const auto& caches = scene_caches(r);
    if (raster)
        if (const auto it = caches.rasters.find(raster->value); it != caches.rasters.end()) return it->second.bind_group;
    if (!caches.fallback_raster) invariant_failure("raster cache is synchronized before drawing");
    return caches.fallback_raster->bind_group;
}

void draw_raster_planes(const SceneRenderer& r, gpu::RenderPassEncoder& pass, const FrameInputs& inputs) {
    const auto& cache = scene_caches(r).rasters;
    if (cache.empty() || r.camera.perspective) return;
    const DVec3 dir = normalize(view_direction(r.camera.eye, r.camera.target, r.camera.yaw, r.camera.pitch));
    // Allows a tilt of about 0.08° from straight down, enough for rounding in the view direction.
    // The negated form also turns away a NaN direction.
    if (!(dir.z <= -0.999999)) return;
    // A draped raster already shows on its surface, so its flat plane is left out. A single
    // triangulation naming it is enough.
    std::unordered_set<std::uint64_t> draped;
    for (const auto& t : inputs.triangulations)
        if (t.raster_texture_id) draped.insert(t.raster_texture_id->value);
    bool bound = false;
    for (const auto& raster : inputs.rasters) {
        if (draped.contains(raster.id.value) || !raster.visible) continue;
        const auto it = cache.find(raster.id.value);
        if (it == cache.end() || !it->second.plane_vertices) continue;
        // The pipeline and camera group are set at the first plane that is really drawn, so a
        // frame without one leaves the pass state alone.
        if (!bound) {
            pass.set_pipeline(r.pipelines[PipelineRole::RasterPlane]);
            pass.set_bind_group(0, r.camera_bind_group);
            bound = true;
        }
        pass.set_bind_group(1, it->second.bind_group);
        pass.set_vertex_buffer(0, *it->second.plane_vertices);
        pass.draw(4, 1);
    }
}

}  // namespace vantric::rendering::graphics
