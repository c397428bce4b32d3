#include "rendering/scene/block_model_gpu_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "model/siphash.h"
#include "rendering/scene/block_model_volume.h"

namespace vantric::rendering::scene {

namespace gpu = platform::gpu;
using rendering::Vec4;

BlockModelGpuEntry::BlockModelGpuEntry() = default;
BlockModelGpuEntry::~BlockModelGpuEntry() = default;
BlockModelGpuEntry::BlockModelGpuEntry(BlockModelGpuEntry&&) noexcept = default;
BlockModelGpuEntry& BlockModelGpuEntry::operator=(BlockModelGpuEntry&&) noexcept = default;
BlockModelGpuCache::BlockModelGpuCache() = default;
BlockModelGpuCache::~BlockModelGpuCache() = default;

namespace {

constexpr Vec4 kSelectedEdge{0.0953f, 0.3662f, 1.0f, 1.0f};
constexpr Vec4 kPlainEdge{0.03f, 0.05f, 0.06f, 1.0f};

bool translucent_alpha(float a) { return a >= kVisibleBlockAlpha && a < kOpaqueBlockAlpha; }

bool same_table(const bm::BlockColorRamp& a, const bm::BlockColorRamp& b) {
    if (a.interpolate != b.interpolate || a.below_color != b.below_color || a.ramp_stops.size() != b.ramp_stops.size())
        return false;
    for (std::size_t i = 0; i < a.ramp_stops.size(); ++i) {
        const auto& x = a.ramp_stops[i];
        const auto& y = b.ramp_stops[i];
        if (!(x.ramp_position == y.ramp_position) || x.color != y.color || x.less_equal != y.less_equal) return false;
    }
    return true;
}

bool same_box(const std::optional<bm::BlockBox>& a, const std::optional<bm::BlockBox>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    for (int i = 0; i < 3; ++i)
        if (!(a->min[i] == b->min[i]) || !(a->max[i] == b->max[i])) return false;
    return true;
}

bool decode_ready(const bm::LoadedBlockModel& model) {
    if (!model.active_color_variable) return true;
    return model.decode_cache && model.decode_cache->name == *model.active_color_variable && model.decode_cache->values;
}

void log_user(const BlockModelSyncInputs& in, std::uint8_t level, std::string_view target, const std::string& text) {
    if (in.log) in.log->user(level, target, text);
}
void log_line(const BlockModelSyncInputs& in, std::uint8_t level, const std::string& text) {
    if (in.log) in.log->log(level, kGpuCacheTarget, text);
}

// The edge style of a model this frame.
struct EdgeStyleValues {
    Vec4 color{};
    float width = 0.0f;
};

EdgeStyleValues edge_style_of(bool selected, bool translucent, bool wireframes, float line_width) {
    EdgeStyleValues e;
    e.color = selected ? kSelectedEdge : kPlainEdge;
    e.color[3] = translucent ? 0.3f : 1.0f;
    e.width = selected || wireframes ? std::fmax(line_width, 1.0f) : 0.0f;
    return e;
}

rendering::EdgeStyle edge_uniform(const EdgeStyleValues& e) {
    rendering::EdgeStyle u;
    u.color = e.color;
    u.width = e.width;
    return u;
}

std::vector<GpuEdgeChunk> upload_edges(const gpu::Device& device, const bm::Xyz& origin, const BlockModelSnapshot& snap,
                                       const rendering::RenderLog* log) {
    std::vector<GpuEdgeChunk> out;
    const std::uint64_t limit = device.limits().max_buffer_size;
    for (auto& chunk : build_block_model_edge_instances(origin, snap)) {
        const std::uint64_t bytes = chunk.size() * sizeof(rendering::EdgeInput);
        if (bytes > limit) {
            if (log)
                log->user(rendering::kLevelError, kGpuCacheTarget,
                          fmt::format("Block model edge chunk rejected before GPU allocation: edges={} bytes, limit={} bytes",
                                      bytes, limit));
            continue;
        }
        auto buffer = device.create_buffer_init("Cached Triangulation Edge Instances",
                                                gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst,
                                                std::as_bytes(std::span(chunk)));
        if (!buffer) {
            if (log) log->user(rendering::kLevelError, kGpuCacheTarget, buffer.error().chain());
            continue;
        }
        out.push_back({std::move(*buffer), static_cast<std::uint32_t>(chunk.size())});
    }
    return out;
}

std::vector<GpuInstanceChunk> upload_chunks(const gpu::Device& device, std::vector<InstanceChunk> chunks,
                                            const rendering::RenderLog* log) {
    std::vector<GpuInstanceChunk> out;
    out.reserve(chunks.size());
    for (auto& chunk : chunks)
        if (auto uploaded = upload_instance_chunk(device, std::move(chunk), log)) out.push_back(std::move(*uploaded));
    return out;
}

void rewrite_instances(const gpu::Queue& queue, std::vector<GpuInstanceChunk>& chunks, const BlockModelSnapshot& snap) {
    for (auto& chunk : chunks) {
        refresh_instance_grades(snap, chunk.cpu);
        (void)const_cast<gpu::Queue&>(queue).write_buffer(chunk.buffer, 0, std::as_bytes(std::span(chunk.cpu.instances)));
    }
}

void start_surface_build(BlockModelGpuCache& cache, std::uint64_t id, const bm::LoadedBlockModel& model,
                         const bm::Xyz& origin, bool faded, bool translucent, std::uint64_t key) {
    if (cache.pending_surfaces.contains(id)) return;
    if (auto ready = cache.ready_surfaces.find(id); ready != cache.ready_surfaces.end()) {
        if (ready->second.key == key) return;
        cache.ready_surfaces.erase(ready);
    }
    auto [sender, receiver] = make_one_shot_channel<Result<SurfaceBuildLists>>();
    auto job = [snapshot = snapshot_block_model(model), origin, faded, translucent,
                sender = std::move(sender)]() mutable {
        sender.send(run_block_surface_build(snapshot, origin, faded, translucent));
    };
    cache.pending_surfaces.emplace(id, std::make_pair(std::move(receiver), key));
    ++cache.surface_builds_started;
    if (cache.submit) {
        // A refused job is dropped, which closes its channel: the next frame reports the disconnection.
        (void)cache.submit(std::move(job));
    } else {
        job();
    }
}

}  // namespace

// ---- decisions and keys ------------------------------------------------------------------------------------------

bool use_volume_rendering(const bm::LoadedBlockModel& model, bool translucent_or_faded, bool slice_view_active) {
    if (slice_view_active) return true;
    const std::uint64_t b = model.rendered_block_count();
    const std::optional<std::uint64_t> t = model.exposed_block_count;
    bm::Dims dims{0, 0, 0};
    bool irregular = true;
    if (model.geometry) {
        if (const auto* g = std::get_if<bm::RegularBlocks>(&model.geometry->layout)) {
            dims = g->dims;
            irregular = false;
        } else if (const auto* g = std::get_if<bm::BrickedBlocks>(&model.geometry->layout)) {
            dims = g->dims;
            irregular = false;
        } else if (model.grid) {
            dims = model.grid->dims;
        }
    }
    if (irregular) return translucent_or_faded ? true : !t.has_value();

    std::uint64_t product = 0;
    const bool overflow = __builtin_mul_overflow(dims[0], dims[1], &product) ||
                          __builtin_mul_overflow(product, dims[2], &product);
    const std::uint64_t g = dims[0] * dims[1] * dims[2];  // the grid's own cell count
    auto bricks = [&](int a) { return static_cast<double>((dims[a] + 7) / 8); };
    if (translucent_or_faded) {
        if (overflow || b > product || product == 0 || g != product) return true;
        if (b == 0) return false;
        const double r = static_cast<double>(b) / static_cast<double>(g);
        const double d = std::sqrt(bricks(0) * bricks(0) + bricks(1) * bricks(1) + bricks(2) * bricks(2));
        return static_cast<double>(b) >= 2500.0 * d * (1.0 - 0.5 * r) * (1.0 + 0.25 * (1.0 - r));
    }
    if (!t) return true;
    if (overflow || product == 0 || product != g || product < b || *t > b) return true;
    if (b == 0) return false;
    const double r = static_cast<double>(b) / static_cast<double>(g);
    std::array<double, 3> s{bricks(0), bricks(1), bricks(2)};
    std::sort(s.begin(), s.end());
    return static_cast<double>(*t) >= 1500.0 * std::sqrt(s[0] * s[0] + s[1] * s[1]) + 90000.0 + 70000.0 * r;
}

bool block_model_translucent(const bm::LoadedBlockModel& model, const bm::BlockColorRamp& table) {
    if (model.active_color_variable) {
        if (translucent_alpha(table.below_color[3])) return true;
        for (const auto& stop : table.ramp_stops)
            if (translucent_alpha(stop.color[3])) return true;
    }
    return translucent_alpha(model.color[3]) && (!model.active_color_variable || !model.hide_empty_color_values);
}

std::uint64_t block_volume_cache_key(const bm::LoadedBlockModel& model, const bm::BlockColorRamp& table) {
    model::SipHasher13 h;
    h.write_u64(model.active_color_variable ? 1 : 0);
    if (model.active_color_variable) h.write_text(*model.active_color_variable);
    h.write_u8(model.hide_empty_color_values ? 1 : 0);
    h.write_u8(table.below_color[3] >= kVisibleBlockAlpha ? 1 : 0);
    for (const auto& stop : table.ramp_stops) {
        h.write_u32(std::bit_cast<std::uint32_t>(stop.ramp_position));
        h.write_u8(stop.less_equal ? 1 : 0);
        h.write_u8(stop.color[3] >= kVisibleBlockAlpha ? 1 : 0);
    }
    return h.finish();
}

std::uint64_t block_surface_cache_key(const BlockSurfaceKeyInputs& inputs, const bm::LoadedBlockModel& model) {
    model::SipHasher13 h;
    for (double v : inputs.scene_origin) h.write_f64(v);
    h.write_u8(inputs.faded ? 1 : 0);
    h.write_u8(inputs.translucent ? 1 : 0);
    h.write_u64(inputs.hidden_blocks_fingerprint);
    if (model.clip_box) {
        const bm::BlockModelSlice clamped = bm::clip_box_within_extent(*model.clip_box, model.content);
        const bool whole = clamped.min == model.content.local_min && clamped.max == model.content.local_max;
        if (!whole) {
            for (double v : clamped.min) h.write_f64(v);
            for (double v : clamped.max) h.write_f64(v);
        }
    }
    if (inputs.faded || inputs.translucent) {
        h.write_u64(model.active_color_variable ? 1 : 0);
        if (model.active_color_variable) h.write_text(*model.active_color_variable);
        h.write_u8(model.hide_empty_color_values ? 1 : 0);
        h.write_u8(model.color[3] >= kOpaqueBlockAlpha ? 1 : 0);
        const bm::BlockColorRamp ramp = bm::build_block_variable_color_table(model);
        h.write_u8(ramp.below_color[3] >= kVisibleBlockAlpha ? 1 : 0);
        h.write_u8(ramp.below_color[3] >= kOpaqueBlockAlpha ? 1 : 0);
        for (const bm::RampStop& stop : ramp.ramp_stops) {
            h.write_f32(stop.ramp_position);
            h.write_u8(stop.less_equal ? 1 : 0);
            h.write_u8(stop.color[3] >= kVisibleBlockAlpha ? 1 : 0);
            h.write_u8(stop.color[3] >= kOpaqueBlockAlpha ? 1 : 0);
        }
    }
    h.write_u8(decode_ready(model) ? 1 : 0);
    return h.finish();
}

std::vector<std::pair<float, bool>> colour_visibility_steps(const bm::BlockColorRamp& table) {
    std::vector<std::pair<float, bool>> steps{{0.0f, table.below_color[3] >= kVisibleBlockAlpha}};
    for (const auto& stop : table.ramp_stops) {
        const bool visible = stop.color[3] >= kVisibleBlockAlpha;
        if (visible == steps.back().second) continue;
        const float at = std::clamp(stop.ramp_position, 0.0f, 1.0f);
        if (at == steps.back().first)
            steps.back() = {at, visible};
        else
            steps.emplace_back(at, visible);
    }
    return steps;
}

std::optional<bm::BlockBox> clip_box_in_instance_frame(const bm::Xyz& origin, const bm::LoadedBlockModel& model) {
    auto clip = narrowing_clip_box(model);
    if (!clip) return std::nullopt;
    const bm::Xyz anchor = block_model_placement(model).anchor(origin);
    for (int a = 0; a < 3; ++a) {
        clip->min[a] -= anchor[a];
        clip->max[a] -= anchor[a];
    }
    return clip;
}

rendering::BlockModelStyle block_model_style(const bm::LoadedBlockModel& model, const bm::BlockColorRamp& table,
                                            const std::optional<bm::BlockBox>& clip, const bm::Xyz& instance_origin,
                                            const bm::Xyz& scene_origin, bool faded) {
    rendering::BlockModelStyle s;
    s.fallback_color = model.color;
    if (faded) s.fallback_color[3] *= 0.3f;
    const bool coloured = model.active_color_variable && bm::active_block_variable_render_state(model).has_value();
    const std::size_t stops = std::min<std::size_t>(table.ramp_stops.size(), rendering::kRampSlots - 1);
    s.options = {coloured ? 1.0f : 0.0f, static_cast<float>(1 + stops), 0.0f, 0.0f};
    const BlockPlacement p = block_model_placement(model);
    rendering::Vec4* rows[3] = {&s.rotation_0, &s.rotation_1, &s.rotation_2};
    for (int c = 0; c < 3; ++c)
        *rows[c] = {static_cast<float>(p.columns[c][0]), static_cast<float>(p.columns[c][1]),
                    static_cast<float>(p.columns[c][2]), 0.0f};
    // Instances built for another origin are moved by the difference, subtracted in f64.
    for (int a = 0; a < 3; ++a) s.translation[a] = static_cast<float>(instance_origin[a] - scene_origin[a]);
    if (clip) {
        for (int a = 0; a < 3; ++a) {
            s.clip_min[a] = static_cast<float>(clip->min[a]);
            s.clip_max[a] = static_cast<float>(clip->max[a]);
        }
    } else {
        s.clip_min = {rendering::kLowestFloat, rendering::kLowestFloat, rendering::kLowestFloat, rendering::kLowestFloat};
        s.clip_max = {rendering::kHighestFloat, rendering::kHighestFloat, rendering::kHighestFloat, rendering::kHighestFloat};
    }
    s.clip_min[3] = s.clip_max[3] = 0.0f;
    const float interpolate = table.interpolate ? 1.0f : 0.0f;
    s.stops[0] = {table.below_color, {-1.0f, interpolate, 0.0f, 0.0f}};
    for (std::size_t i = 0; i < stops; ++i) {
        const auto& stop = table.ramp_stops[i];
        s.stops[i + 1] = {stop.color, {stop.ramp_position, interpolate, stop.less_equal ? 1.0f : 0.0f, 0.0f}};
    }
    return s;
}

std::optional<GpuInstanceChunk> upload_instance_chunk(const gpu::Device& device, InstanceChunk chunk,
                                                      const rendering::RenderLog* log) {
    if (chunk.instances.empty()) return std::nullopt;
    const std::uint64_t size = chunk.instances.size() * sizeof(rendering::InstanceInput);
    const std::uint64_t limit = device.limits().max_buffer_size;
    if (size > limit) {
        if (log)
            log->user(rendering::kLevelError, kGpuCacheTarget,
                      fmt::format("Block model surface chunk rejected before GPU allocation: instances={} bytes, limit={} bytes",
                                  size, limit));
        return std::nullopt;
    }
    auto buffer = device.create_buffer_init("Cached Block Model Instances",
                                            gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst,
                                            std::as_bytes(std::span(chunk.instances)));
    if (!buffer) {
        if (log) log->user(rendering::kLevelError, kGpuCacheTarget, buffer.error().chain());
        return std::nullopt;
    }
    GpuInstanceChunk out;
    out.count = static_cast<std::uint32_t>(chunk.instances.size());
    out.cpu = std::move(chunk);
    out.buffer = std::move(*buffer);
    return out;
}

// ---- the per-frame sync ------------------------------------------------------------------------------------------

void sync_block_model_gpu_cache(BlockModelGpuCache& cache, const BlockModelSyncInputs& in) {
    const gpu::Device& device = *in.device;
    gpu::Queue queue = *in.queue;
    const bm::Xyz& origin = in.scene_origin;

    // 1. and 2. Entries, builds and results of models that are no longer loaded go.
    std::unordered_set<std::uint64_t> loaded;
    for (const auto& m : in.models)
        if (m.header.loaded) loaded.insert(m.id.value);
    auto prune = [&](auto& map) { std::erase_if(map, [&](const auto& kv) { return !loaded.contains(kv.first); }); };
    const std::size_t entries_before = cache.entries.size();
    prune(cache.entries);
    if (cache.entries.size() != entries_before) ++cache.revision;
    prune(cache.pending_volumes);
    prune(cache.ready_volumes);
    prune(cache.pending_surfaces);
    prune(cache.ready_surfaces);

    auto name_of = [&](std::uint64_t id) -> std::string {
        for (const auto& m : in.models)
            if (m.id.value == id) return m.name;
        return {};
    };

    // 3. Finished volume builds.
    for (auto it = cache.pending_volumes.begin(); it != cache.pending_volumes.end();) {
        std::optional<VolumeBuildResult> out;
        const ReceiveStatus status = it->second.first.try_receive(out);
        if (status == ReceiveStatus::Empty) {
            ++it;
            continue;
        }
        if (status == ReceiveStatus::Received) {
            if (*out) {
                if ((*out)->unaligned_blocks > 0)
                    log_user(in, rendering::kLevelWarning, kVolumeCacheTarget,
                             unaligned_blocks_warning((*out)->unaligned_blocks));
                cache.ready_volumes[it->first] = {std::move((*out)->volume), it->second.second};
            } else {
                log_user(in, rendering::kLevelWarning, kGpuCacheTarget,
                         fmt::format("Translucent volume could not be built ({}); showing this block model as cubes instead.",
                                     out->error().chain()));
                cache.ready_volumes[it->first] = {nullptr, it->second.second};
            }
        } else {
            log_line(in, rendering::kLevelWarning, "Block-volume preparation worker disconnected");
        }
        it = cache.pending_volumes.erase(it);
    }

    // 4. Finished surface builds. A failure is kept as an empty result under its key, so that no new build
    // starts until the key changes, and reported on the console with the model's name.
    for (auto it = cache.pending_surfaces.begin(); it != cache.pending_surfaces.end();) {
        std::optional<Result<SurfaceBuildLists>> out;
        const ReceiveStatus status = it->second.first.try_receive(out);
        if (status == ReceiveStatus::Empty) {
            ++it;
            continue;
        }
        if (status == ReceiveStatus::Received) {
            if (*out) {
                cache.ready_surfaces[it->first] = {std::move(**out), it->second.second};
            } else {
                log_user(in, rendering::kLevelWarning, kGpuCacheTarget,
                         fmt::format("Block-model surface build failed for '{}': {}", name_of(it->first),
                                     out->error().chain()));
                cache.ready_surfaces[it->first] = {{}, it->second.second};
            }
        } else {
            log_line(in, rendering::kLevelWarning, "Block-model surface build worker disconnected");
        }
        it = cache.pending_surfaces.erase(it);
    }

    for (const auto& model : in.models) {
        if (!model.header.loaded) continue;
        const std::uint64_t id = model.id.value;
        const model::ItemKey key = model::item_key(model.id);
        const bool selected = set_contains(in.items.selected, key);
        const bool faded = set_contains(in.items.faded, key);
        const bm::BlockColorRamp table = bm::build_block_variable_color_table(model);
        const bool translucent = block_model_translucent(model, table);
        const bool volume_form = volume_rendering_available() &&
                                 use_volume_rendering(model, translucent || faded, in.slice_view_active);

        // 5. Volume builds for the models drawn as volumes.
        std::uint64_t volume_key = 0;
        if (volume_form && decode_ready(model)) {
            volume_key = block_volume_cache_key(model, table);
            const auto entry = cache.entries.find(id);
            const bool built = entry != cache.entries.end() && entry->second.volume_installed &&
                               entry->second.volume_key == volume_key;
            const auto ready = cache.ready_volumes.find(id);
            const bool waiting = ready != cache.ready_volumes.end() && ready->second.key == volume_key;
            if (!built && !cache.pending_volumes.contains(id) && !waiting) {
                cache.ready_volumes.erase(id);
                auto [sender, receiver] = make_one_shot_channel<VolumeBuildResult>();
                auto job = [snapshot = snapshot_block_model(model), sender = std::move(sender),
                            limit = cache.cell_memory_limit]() mutable {
                    sender.send(build_sparse_brick_volume(snapshot, limit));
                };
                cache.pending_volumes.emplace(id, std::make_pair(std::move(receiver), volume_key));
                ++cache.volume_builds_started;
                if (cache.submit)
                    (void)cache.submit(std::move(job));
                else
                    job();
            }
        }

        // 6.2. A ready volume built for the current key is taken.
        std::optional<ReadyVolume> taken;
        if (volume_form) {
            if (auto ready = cache.ready_volumes.find(id); ready != cache.ready_volumes.end() && ready->second.key == volume_key) {
                taken = std::move(ready->second);
                cache.ready_volumes.erase(ready);
            }
        }
        const EdgeStyleValues edge = edge_style_of(selected, translucent, in.show_wireframes, in.edge_line_width);
        const std::optional<bm::BlockBox> clip_local = narrowing_clip_box(model);

        std::optional<BlockModelSnapshot> snapshot;
        auto snap = [&]() -> const BlockModelSnapshot& {
            if (!snapshot) snapshot = snapshot_block_model(model);
            return *snapshot;
        };
        auto install_volume = [&](BlockModelGpuEntry& e) {
            e.volume.reset();
            if (taken->volume) {
                VolumeGpuInputs v{&device, &queue, origin, &model, in.volume_layout, in.boundary_highlights, in.log,
                                  cache.volume_pool_cap};
                e.volume = create_block_volume_gpu_buffers(v, std::move(taken->volume));
            }
            e.volume_installed = true;
            e.volume_key = taken->key;
            e.scene_origin = origin;
            if (e.volume) {
                e.opaque_chunks.clear();
                e.translucent_chunks.clear();
            }
        };

        auto found = cache.entries.find(id);
        if (found == cache.entries.end()) {
            // 6.4. A new entry.
            BlockModelGpuEntry e;
            e.visible = model.visible;
            if (taken) {
                install_volume(e);
                taken.reset();
            }
            e.hidden_fingerprint = hidden_blocks_fingerprint(snap());
            e.instance_origin = origin;
            e.clip = clip_local;
            e.table = table;
            e.variable = model.active_color_variable;
            e.variable_decoded = decode_ready(model);
            e.fallback = model.color;
            e.translucent = translucent;
            e.faded = faded;
            e.hide_empty = model.hide_empty_color_values;
            e.boundary_highlights = in.boundary_highlights;
            e.scene_origin = origin;
            e.placement = block_model_placement(model);
            e.edge_color = edge.color;
            e.edge_width = edge.width;
            if (!e.volume) {
                e.surface_key = block_surface_cache_key({origin, faded, translucent, e.hidden_fingerprint}, model);
                start_surface_build(cache, id, model, origin, faded, translucent, e.surface_key);
                e.surface_key = 0;  // nothing installed yet
            }
            const rendering::BlockModelStyle style =
                block_model_style(model, table, clip_box_in_instance_frame(origin, model), origin, origin, faded);
            auto style_buffer = device.create_buffer_init("Block Model Surface Style Uniform",
                                                          gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst,
                                                          std::as_bytes(std::span(&style, 1)));
            if (style_buffer) {
                e.style_buffer = std::move(*style_buffer);
                if (auto group = device.create_bind_group(
                        {"Block Model Surface Style Bind Group", *in.style_layout, {{0, gpu::BufferBinding{e.style_buffer}}}}))
                    e.style_bind_group = std::move(*group);
            }
            if (edge.width > 0.0f) e.edges = upload_edges(device, origin, snap(), in.log);
            const rendering::EdgeStyle edge_u = edge_uniform(edge);
            auto edge_buffer = device.create_buffer_init("Block Model Edge Style Uniform",
                                                         gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst,
                                                         std::as_bytes(std::span(&edge_u, 1)));
            if (edge_buffer) {
                e.edge_style_buffer = std::move(*edge_buffer);
                if (auto group = device.create_bind_group({"Block Model Edge Style Bind Group", *in.edge_style_layout,
                                                           {{0, gpu::BufferBinding{e.edge_style_buffer}}}}))
                    e.edge_style_bind_group = std::move(*group);
            }
            cache.entries.emplace(id, std::move(e));
            ++cache.revision;
            found = cache.entries.find(id);
        } else {
            found->second.visible = model.visible;
        }
        BlockModelGpuEntry& e = found->second;

        // 6.5. What changed since the entry was last brought up to date.
        // A pending choice's decode arriving counts as a change of variable: the surface key is then the one of
        // the surface already installed, so only rewriting the grades shows the new colouring.
        const bool variable_changed =
            e.variable != model.active_color_variable || e.variable_decoded != decode_ready(model);
        const bool fallback_changed = e.fallback != model.color;
        const bool table_changed = !same_table(e.table, table);
        const bool class_changed = e.translucent != translucent || e.faded != faded;
        const bool origin_moved = e.scene_origin != origin;
        const bool hide_changed = e.hide_empty != model.hide_empty_color_values;
        const bool highlight_changed = e.boundary_highlights != in.boundary_highlights;
        const bool clip_changed = !same_box(e.clip, clip_local);
        const bool edge_style_changed = e.edge_color != edge.color || !(e.edge_width == edge.width);
        const bool edges_toggled = (e.edge_width == 0.0f) != (edge.width == 0.0f);
        std::uint64_t fingerprint = e.hidden_fingerprint;
        const bool reuse_fingerprint =
            !hide_changed && !variable_changed &&
            (!table_changed || colour_visibility_steps(e.table) == colour_visibility_steps(table));
        if (!reuse_fingerprint) fingerprint = hidden_blocks_fingerprint(snap());
        const bool fingerprint_changed = fingerprint != e.hidden_fingerprint;
        const std::uint64_t surface_key =
            block_surface_cache_key({origin, faded, translucent, fingerprint}, model);
        const bool any_change = fallback_changed || table_changed || class_changed || origin_moved || hide_changed ||
                                highlight_changed || clip_changed || edge_style_changed || edges_toggled ||
                                fingerprint_changed;
        const bool ready_surface =
            cache.ready_surfaces.contains(id) && cache.ready_surfaces.at(id).key == surface_key && !e.volume;
        if (!e.volume) {
            if (!variable_changed && e.surface_installed && e.surface_key == surface_key && !taken && !any_change &&
                !ready_surface)
                continue;
        } else if (!variable_changed && volume_form && !taken && !any_change) {
            continue;
        }

        ++cache.revision;

        // 6.7. Volume: install a taken one, or restyle the volume that is drawn until the new one arrives.
        if (taken) {
            install_volume(e);
        } else if (!volume_form && !e.volume) {
            e.volume_installed = false;
        } else if (volume_form && e.volume && (variable_changed || fallback_changed || table_changed || hide_changed ||
                                               origin_moved || clip_changed || highlight_changed)) {
            VolumeGpuInputs v{&device, &queue, origin, &model, in.volume_layout, in.boundary_highlights, in.log};
            restyle_block_volume(v, *e.volume);
        }

        // Instance grades follow a colouring change at once when the set of drawn blocks stays.
        if ((hide_changed || variable_changed) && !fingerprint_changed && !e.volume) {
            rewrite_instances(queue, e.opaque_chunks, snap());
            rewrite_instances(queue, e.translucent_chunks, snap());
        }

        // Edges follow the drawn blocks, the clip box and the origin.
        if (edge.width > 0.0f && (fingerprint_changed || clip_changed || origin_moved || (edges_toggled && e.edge_width == 0.0f)))
            e.edges = upload_edges(device, origin, snap(), in.log);
        else if (edge.width == 0.0f)
            e.edges.clear();
        if (edge_style_changed) {
            const rendering::EdgeStyle u = edge_uniform(edge);
            (void)queue.write_buffer_value(e.edge_style_buffer, 0, u);
        }

        // Surface: install a ready result for the current key, or start its build.
        if (e.volume && volume_form) {
            e.surface_installed = false;
        } else if (ready_surface || (e.volume && !volume_form && cache.ready_surfaces.contains(id) &&
                                     cache.ready_surfaces.at(id).key == surface_key)) {
            auto node = cache.ready_surfaces.extract(id);
            e.opaque_chunks = upload_chunks(device, std::move(node.mapped().lists.opaque), in.log);
            e.translucent_chunks = upload_chunks(device, std::move(node.mapped().lists.translucent), in.log);
            e.instance_origin = origin;
            e.volume.reset();
            e.volume_installed = false;
            e.surface_installed = true;
            e.surface_key = surface_key;
        } else if (!e.surface_installed || e.surface_key != surface_key || e.volume) {
            start_surface_build(cache, id, model, origin, faded, translucent, surface_key);
        }

        // Style: the colouring, the clip box (in the frame of the installed instances) and the translation from
        // the instances' origin to the current one.
        const rendering::BlockModelStyle style = block_model_style(
            model, table, clip_box_in_instance_frame(e.instance_origin, model), e.instance_origin, origin, faded);
        (void)queue.write_buffer_value(e.style_buffer, 0, style);

        e.variable = model.active_color_variable;
        e.variable_decoded = decode_ready(model);
        e.table = table;
        e.hide_empty = model.hide_empty_color_values;
        e.hidden_fingerprint = fingerprint;
        e.translucent = translucent;
        e.faded = faded;
        e.fallback = model.color;
        e.clip = clip_local;
        e.edge_color = edge.color;
        e.edge_width = edge.width;
        e.boundary_highlights = in.boundary_highlights;
        e.scene_origin = origin;
        e.placement = block_model_placement(model);
    }
}

}  // namespace vantric::rendering::scene
