/*
 * Gives the residency's slot blocks GPU buffers, keeps one style uniform for each loaded cloud,
 * and draws the resident chunks as splats. Once a frame update_point_cloud_residency hands the
 * clouds and the camera to the residency, which writes and copies through GpuSlotStorage, and then
 * brings the styles in line with the result. Later draw_point_clouds works out for each resident
 * chunk how many points the screen wants, turns that into a level and draws a prefix of the slot.
 * Both share the cache in scene_caches, and both read r.camera_uniform, which must already hold
 * the camera of the view at hand. Levels count downwards in detail: level 0 is the whole chunk,
 * higher levels are shorter prefixes.
 */
#include "rendering/graphics/point_cloud_gpu.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "rendering/graphics/frame_inputs.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_caches.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;
using scene::Clock;

namespace {

constexpr std::string_view kPointCloudTarget = "Vantric::rendering::scene::point_cloud_cache";
// Doubles as the answer "as many points as there are": wanted_point_count returns it for a box it
// cannot project, and wanted_level turns it into level 0.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// Slot blocks as vertex buffers of the renderer's device; writes go through the queue, copies into the frame's
// encoder (so they run before the frame's passes).
class GpuSlotStorage final : public scene::SlotStorage {
public:
    GpuSlotStorage(SceneRenderer& r, gpu::CommandEncoder& encoder) : r_(r), encoder_(encoder) {}

    std::shared_ptr<void> create_block(std::uint64_t bytes) override {
        auto made = r_.device.create_buffer({"Point Cloud Slot Block", bytes,
                                             gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst |
                                                 gpu::BufferUsage::CopySrc});
        if (!made) {
            on_gpu_error(r_.log, made.error());
            // A failed creation yields an empty buffer, not a null pointer, so write, copy and
            // draw_point_clouds can dereference the block and merely test whether it holds a
            // buffer.
            return std::make_shared<gpu::Buffer>();
        }
        return std::make_shared<gpu::Buffer>(std::move(*made));
    }
    void write(const std::shared_ptr<void>& block, std::uint64_t offset, std::span<const std::byte> data) override {
        // The block is type-erased, so the cast holds only for blocks that create_block made.
        const auto& buffer = *static_cast<const gpu::Buffer*>(block.get());
        if (!buffer || data.empty()) return;
        if (auto w = r_.queue.write_buffer(buffer, offset, data); !w) on_gpu_error(r_.log, w.error());
    }
    void copy(const std::shared_ptr<void>& from, std::uint64_t from_offset, const std::shared_ptr<void>& to,
              std::uint64_t to_offset, std::uint64_t bytes) override {
        const auto& source = *static_cast<const gpu::Buffer*>(from.get());
        const auto& destination = *static_cast<const gpu::Buffer*>(to.get());
        if (!source || !destination || bytes == 0) return;
        encoder_.copy_buffer_to_buffer(source, from_offset, destination, to_offset, bytes);
    }

private:
    // Both are borrowed: the storage lives on the stack of one update and must not outlast that
    // frame's encoder.
    SceneRenderer& r_;
    gpu::CommandEncoder& encoder_;
};

bool shown(const FrameInputs& inputs, const model::point_cloud::LoadedPointCloud& cloud) {
    return cloud.visible && !scene::set_contains(inputs.items.hidden, model::item_key(cloud.id));
}

// The header's flag alone is not enough, because callers dereference `chunks` right after this
// test.
bool loaded(const model::point_cloud::LoadedPointCloud& cloud) { return cloud.header.loaded && cloud.chunks; }

// Creates, rewrites or drops the style uniforms so that they match the residency's clouds. It must
// run after the residency update, since it takes the centres and the point data from there, and it
// writes to the GPU only when a value has changed.
void sync_styles(SceneRenderer& r, PointCloudGpuCache& cache, const FrameInputs& inputs) {
    std::erase_if(cache.styles, [&](const auto& item) { return !cache.residency.clouds.contains(item.first); });
    const DVec3 o = r.camera.scene_origin;
    const std::array<double, 3> origin{o.x, o.y, o.z};
    for (const auto& cloud : inputs.point_clouds) {
        if (!loaded(cloud)) continue;
        const auto residency = cache.residency.clouds.find(cloud.id.value);
        if (residency == cache.residency.clouds.end()) continue;
        const float width = std::max(cloud.point_size, scene::kMinSplatWidth);
        const bool selected = scene::set_contains(inputs.items.selected, model::item_key(cloud.id));
        const Vec4 color{cloud.color[0], cloud.color[1], cloud.color[2], cloud.color[3]};
        Vec3 offset;
        // Subtracted in double and only then narrowed. With a centre at 500000.01 and an origin at
        // 500000 the offset is about 0.01, whereas floats of that size are 0.03125 apart and would
        // lose it.
        for (int a = 0; a < 3; ++a)
            offset[a] = static_cast<float>(residency->second.centre[a] - origin[a]);
        auto it = cache.styles.find(cloud.id.value);
        // An entry belongs to one point-data object. Its `colored` flag is set only at creation,
        // so other data needs a new entry, or the draw could choose the wrong pipeline and stride.
        if (it != cache.styles.end() && it->second.points != residency->second.points.get()) {
            cache.styles.erase(it);
            it = cache.styles.end();
        }
        const PointCloudStyle style = point_cloud_style(color, width, offset, selected);
        if (it == cache.styles.end()) {
            PointCloudStyleEntry entry;
            entry.points = residency->second.points.get();
            auto buffer = r.device.create_buffer_init("Point Cloud Style Uniform",
                                                      gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst,
                                                      std::as_bytes(std::span(&style, 1)));
            if (!buffer) {
                on_gpu_error(r.log, buffer.error());
                // Nothing has been stored yet, so the cloud stays without a style:
                // draw_point_clouds skips it, and the next update tries again.
                continue;
            }
            entry.buffer = std::move(*buffer);
            auto group = r.device.create_bind_group(
                {"Point Cloud Style Bind Group", r.layouts.edge_style, {{0, gpu::BufferBinding{entry.buffer}}}});
            if (!group) {
                on_gpu_error(r.log, group.error());
                continue;
            }
            entry.bind_group = std::move(*group);
            entry.colored = cloud.chunks->has_colors;
            it = cache.styles.emplace(cloud.id.value, std::move(entry)).first;
        } else {
            auto& e = it->second;
            // Compared as numbers: a NaN colour never matches and is written again.
            const bool same = e.cloud_color[0] == color[0] && e.cloud_color[1] == color[1] &&
                              e.cloud_color[2] == color[2] && e.cloud_color[3] == color[3] && e.point_size == width &&
                              e.written_origin == origin && e.selected == selected;
            if (same) continue;
            if (auto w = r.queue.write_buffer_value(e.buffer, 0, style); !w) on_gpu_error(r.log, w.error());
        }
        // Reached after a creation as well as after a rewrite. These fields are what the next
        // update compares against, so every input of the style that can change by itself has to be
        // recorded here and tested above.
        auto& e = it->second;
        e.cloud_color = color;
        e.point_size = width;
        e.written_origin = origin;
        e.centre_offset = offset;
        e.selected = selected;
        ++cache.style_writes;
    }
}

// Only rounds up and stays a double; the saturation comes from to_u64_or_max, which the result is
// passed to.
double saturating_ceil_u64(double v) { return std::ceil(v); }

// Converting a double outside the integer's range is undefined, so the range is tested first. The
// bound is 2^64 - 2048, the largest double below 2^64. NaN and both infinities give the maximum,
// negative values give 0, and 2.9 gives 2.
std::uint64_t to_u64_or_max(double v) {
    if (!std::isfinite(v) || v >= 18446744073709549568.0) return kU64Max;
    return v <= 0.0 ? 0 : static_cast<std::uint64_t>(v);
}

}  // namespace

PointCloudStyle point_cloud_style(const Vec4& color, float point_size, const Vec3& centre_offset, bool selected) {
    PointCloudStyle s;
    // The selection colour replaces the cloud's colour entirely, alpha included.
    s.color = selected ? kPointCloudSelectionColor : color;
    s.options = {point_size, selected ? 1.0f : 0.0f, 0.0f, 0.0f};
    s.origin = {centre_offset[0], centre_offset[1], centre_offset[2], 0.0f};
    return s;
}

void update_point_cloud_residency(SceneRenderer& r, gpu::CommandEncoder& encoder, const FrameInputs& inputs) {
    auto& cache = scene_caches(r).point_clouds;
    // Drops the sources of clouds that are gone or no longer loaded; otherwise their shared
    // pointers would keep the point data alive.
    std::erase_if(cache.sources, [&](const auto& item) {
        return std::none_of(inputs.point_clouds.begin(), inputs.point_clouds.end(),
                            [&](const auto& c) { return c.id.value == item.first && loaded(c); });
    });
    std::vector<scene::ResidencyCloud> clouds;
    clouds.reserve(inputs.point_clouds.size());
    for (const auto& c : inputs.point_clouds) {
        if (!loaded(c)) continue;
        auto& source = cache.sources[c.id.value];
        if (!source || source->data() != c.chunks) source = std::make_shared<scene::ModelPointChunkSource>(c.chunks);
        scene::ResidencyCloud cloud;
        cloud.id = c.id.value;
        // Hidden clouds are handed over too, marked as not visible, so hiding a cloud does not
        // take it off the residency's list.
        cloud.visible = shown(inputs, c);
        cloud.source = source;
        cloud.centre = {c.chunks->centre.x, c.chunks->centre.y, c.chunks->centre.z};
        cloud.point_size = c.point_size;
        clouds.push_back(std::move(cloud));
    }
    scene::ResidencyFrame frame;
    frame.view_proj = r.camera_uniform.view_proj;
    frame.camera_position = {r.camera_uniform.cam_position[0], r.camera_uniform.cam_position[1],
                             r.camera_uniform.cam_position[2]};
    const DVec3 o = r.camera.scene_origin;
    frame.scene_origin = {o.x, o.y, o.z};
    frame.max_buffer_size = r.device.limits().max_buffer_size;
    frame.now = Clock::now();
    frame.over_limit = [&r](std::uint64_t mebibytes) {
        r.log.user(kLevelError, kPointCloudTarget,
                   fmt::format("Point-cloud LOD prefix needs {} MiB, exceeding the GPU's per-buffer limit; the chunk "
                               "cannot be refined further",
                               mebibytes));
    };
    GpuSlotStorage storage(r, encoder);
    scene::update_point_cloud_residency(cache.residency, storage, clouds, frame);
    sync_styles(r, cache, inputs);
}

// Takes the larger of two estimates: `cover`, the splats needed to tile the box's area on screen,
// and `dens`, the share of the chunk's points that keeps neighbouring splats touching. The result
// may exceed count0; wanted_level then simply ends at level 0.
std::uint64_t wanted_point_count(const Mat4& m, const CameraAxes& axes, Vec3 lo, Vec3 hi, float vw, float vh,
                                 float s, float spacing, std::uint32_t count0) {
    const auto ndc = project_box_ndc_bounds(m, lo, hi);
    if (!ndc) return kU64Max;
    const auto rect = projected_box_pixel_rect(m, lo, hi, vw, vh);
    // The box's full projected size in pixels, not cut to the viewport. NDC is 2 units wide, so a
    // box from -0.5 to 0.5 in a 1000-pixel view measures 500.
    const double extent[2] = {std::max(0.0, double(ndc->max_x) - ndc->min_x) * vw * 0.5,
                              std::max(0.0, double(ndc->max_y) - ndc->min_y) * vh * 0.5};
    const double rect_start[2] = {double(rect->x), double(rect->y)};
    const double rect_side[2] = {double(rect->width), double(rect->height)};
    const double view[2] = {vw, vh};
    double area = 1.0;
    for (int a = 0; a < 2; ++a) {
        // Along an axis where the rect fills the whole view, the uncut extent counts instead: the
        // points are spread over the entire box, and only part of them falls on screen. In a
        // 1000-pixel view, a rect from 0 to 1000 with an extent of 3000 counts as 3000, while a
        // rect from 0 to 500 counts as 500.
        const double side = rect_start[a] != 0.0 || rect_side[a] < view[a] ? rect_side[a] : extent[a];
        area *= std::max(side, 1.0);
    }
    // The splat's size in pixels at the box centre.
    const Vec3 c{(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    // Pixel position measured from the view's centre, which is enough because only differences are
    // used. The matrix is column-major. Points at or behind the camera plane are refused, and `ps`
    // then keeps its default of 1.
    auto project = [&](Vec3 p, double out[2]) {
        double clip[4];
        for (int r = 0; r < 4; ++r) clip[r] = double(m[r]) * p[0] + double(m[4 + r]) * p[1] + double(m[8 + r]) * p[2] + m[12 + r];
        if (clip[3] <= 1e-6) return false;
        out[0] = clip[0] / clip[3] * vw * 0.5;
        out[1] = clip[1] / clip[3] * vh * 0.5;
        return true;
    };
    double pc[2], pr[2], pu[2];
    double ps = 1.0;
    const Vec3 right{c[0] + axes.right[0] * s, c[1] + axes.right[1] * s, c[2] + axes.right[2] * s};
    const Vec3 up{c[0] + axes.up[0] * s, c[1] + axes.up[1] * s, c[2] + axes.up[2] * s};
    if (project(c, pc) && project(right, pr) && project(up, pu))
        ps = std::sqrt(std::hypot(pr[0] - pc[0], pr[1] - pc[1]) * std::hypot(pu[0] - pc[0], pu[1] - pc[1]));
    const double splat = std::max(ps, 1.0);
    // An area of 300 by 200 pixels and a splat of 4 pixels give 60000 / 16 = 3750 points. A splat
    // counts as at least one pixel, so tiny splats cannot ask for more points than there are
    // pixels.
    const std::uint64_t cover = std::max<std::uint64_t>(1, to_u64_or_max(saturating_ceil_u64(area / (splat * splat))));
    std::uint64_t dens;
    if (s <= 0.0f || spacing <= 0.0f || count0 == 0) {
        dens = std::max<std::uint64_t>(count0, 1);
    } else {
        // The spacing measured in splats. With count0 = 1000, spacing 0.5 and s = 1, a splat of 4
        // pixels gives a ratio of 0.5 and 250 points. If the splat projects to 0.5 pixels it is
        // counted as 1, so the ratio falls to 0.25 and 63 points are enough.
        const double ratio = double(spacing) * ps / s / splat;
        const double value = std::ceil(double(count0) * ratio * ratio);
        dens = std::isfinite(value) ? std::min<std::uint64_t>(count0, to_u64_or_max(value)) : count0;
        dens = std::max<std::uint64_t>(dens, 1);
    }
    return std::max(cover, dens);
}

// Coarsens while the next level still has more than 1.25 times the wanted points, and refines
// while the present one has less than 0.8 times. The gap between the two stops a chunk from
// flickering between levels. With counts 1000, 500, 250, 125 and 300 wanted, a chunk at level 0
// moves to level 1, but one already at level 2 stays there.
std::uint64_t wanted_level(const scene::LodCounts& counts, std::uint64_t desired_level, std::uint64_t wanted) {
    std::uint64_t level = std::min(desired_level, scene::kMaxLodLevel);
    // Keeps 5 * wanted from overflowing; a number this large never calls for a coarser level
    // anyway.
    if (wanted <= kU64Max / 5)
        while (level < scene::kMaxLodLevel && 4 * std::uint64_t(counts[level + 1]) > 5 * wanted) ++level;
    // Likewise for 4 * wanted below. This is also where the "everything" value ends up at full
    // detail.
    if (wanted > kU64Max / 4) return 0;
    while (level > 0 && 5 * std::uint64_t(counts[level]) < 4 * wanted) --level;
    return level;
}

void advance_drawn_count(scene::ChunkResidency& record, std::uint64_t drawn_level, Clock::time_point now) {
    const std::uint32_t target = record.lod_prefix_counts[std::min(drawn_level, scene::kMaxLodLevel)];
    if (record.seen_level != record.uploaded_level) {
        record.seen_level = record.uploaded_level;
        record.drawn_count = record.target_count = target;
    } else if (record.target_count != target) {
        // Only the target is noted in this call; the drawn count starts to move in the next one.
        record.target_count = target;
    } else if (record.drawn_count != target) {
        const double dt = std::max(0.0, std::chrono::duration<double>(now - record.count_changed_at).count());
        if (dt > 0.0) {
            const bool growing = target > record.drawn_count;
            const double tau = growing ? 0.18 : 0.08;
            const double gap = growing ? double(target - record.drawn_count) : double(record.drawn_count - target);
            // Exponential easing, rounded up so that it always arrives. Growing from 1000 to 2000
            // with dt = 0.018 s gives 1000 * (1 - e^-0.1), about 95.2, so 96 points are added.
            const double step = std::max(1.0, std::ceil(gap * (1.0 - std::exp(-std::min(dt, 0.1) / tau))));
            const auto n = static_cast<std::uint32_t>(std::min(step, gap));
            record.drawn_count = growing ? record.drawn_count + n : record.drawn_count - n;
        }
    }
    // Stamped on settled frames too, so that a later change is eased by one frame's time and not
    // by the whole time since the last change.
    record.count_changed_at = now;
}

void draw_point_clouds(SceneRenderer& r, gpu::RenderPassEncoder& pass, const FrameInputs& inputs,
                       const ViewportRect& viewport, SceneView view) {
    const bool main_view = view == SceneView::Main;
    if (!r.caches) return;
    auto& cache = scene_caches(r).point_clouds;
    const bool any_resident = std::any_of(cache.residency.clouds.begin(), cache.residency.clouds.end(), [](const auto& e) {
        return std::any_of(e.second.chunks.begin(), e.second.chunks.end(), [](const auto& c) { return c.slot.has_value(); });
    });
    if (!any_resident) return;
    const auto now = Clock::now();
    const Mat4& m = r.camera_uniform.view_proj;
    const CameraAxes axes = camera_right_up_axes(m);
    const float vw = static_cast<float>(viewport.width), vh = static_cast<float>(viewport.height);
    // Empty until the first draw, so it differs from either value and the first chunk always sets
    // the pipeline. After that the pipeline changes only between coloured and uncoloured clouds.
    std::optional<bool> bound_colored;
    for (const auto& cloud : inputs.point_clouds) {
        if (!loaded(cloud) || !shown(inputs, cloud)) continue;
        const auto entry = cache.residency.clouds.find(cloud.id.value);
        const auto style = cache.styles.find(cloud.id.value);
        if (entry == cache.residency.clouds.end() || style == cache.styles.end() || !style->second.bind_group) continue;
        auto& cached = entry->second;
        const Vec3 offset = cached.centre_offset;
        bool style_bound = false;
        for (auto& record : cached.chunks) {
            if (!record.slot) continue;
            const auto& block = *static_cast<const gpu::Buffer*>(record.slot->block.get());
            if (!block) continue;
            // Chunk bounds are relative to the cloud's centre; the offset makes them
            // scene-relative, as view_proj expects.
            const Vec3 lo{record.bounds_min[0] + offset[0], record.bounds_min[1] + offset[1], record.bounds_min[2] + offset[2]};
            const Vec3 hi{record.bounds_max[0] + offset[0], record.bounds_max[1] + offset[1], record.bounds_max[2] + offset[2]};
            // Skips only boxes with an empty rect; a box without any rect is still drawn. A
            // skipped chunk's record stays untouched, and the 0.1 s cap in advance_drawn_count
            // keeps its count from leaping when it returns.
            if (const auto rect = projected_box_pixel_rect(m, lo, hi, vw, vh); rect && (rect->width == 0 || rect->height == 0))
                continue;
            const std::uint64_t wanted =
                wanted_point_count(m, axes, lo, hi, vw, vh, cached.point_size, record.spacing, record.lod_prefix_counts[0]);
            const std::uint64_t level = wanted_level(record.lod_prefix_counts, record.desired_level, wanted);
            // The coarser of the wanted and the uploaded level, since points that are not uploaded
            // cannot be drawn: wanting level 0 with level 2 uploaded draws level 2.
            // `desired_level` still records the wish itself, from which wanted_level starts next
            // time.
            const std::uint64_t drawn_level = std::max(level, record.uploaded_level);
            if (main_view) {
                record.desired_level = level;
                advance_drawn_count(record, drawn_level, now);
            } else if (view == SceneView::Plot) {
                // The map is kept once, so it takes the whole level at once instead of easing towards it.
                record.desired_level = level;
                record.seen_level = record.uploaded_level;
                record.drawn_count = record.target_count = record.lod_prefix_counts[std::min(drawn_level, scene::kMaxLodLevel)];
                record.count_changed_at = now;
            }
            // A slot holds whole points of the chunk's stride; never draw past what it holds.
            const std::uint32_t stride = style->second.colored ? 16 : 12;
            // The division rounds down to whole points: a slot of 1000 bytes at stride 16 holds
            // 62, so a drawn count of 100 is cut to 62.
            const std::uint32_t count =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(record.drawn_count, record.slot->size / stride));
            if (count == 0) continue;
            if (bound_colored != style->second.colored) {
                pass.set_pipeline(r.pipelines[style->second.colored ? PipelineRole::ColoredPointCloud
                                                                    : PipelineRole::UncoloredPointCloud]);
                pass.set_bind_group(0, r.camera_bind_group);
                bound_colored = style->second.colored;
            }
            // Bound at the cloud's first drawn chunk, so a cloud whose chunks are all skipped
            // costs no state change.
            if (!style_bound) pass.set_bind_group(1, style->second.bind_group);
            style_bound = true;
            pass.set_vertex_buffer(0, block, record.slot->offset);
            pass.draw(kSplatVertices, count);
        }
    }
}

}  // namespace vantric::rendering::graphics
