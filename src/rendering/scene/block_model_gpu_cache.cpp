/*
 * Keeps the GPU copies of the loaded block models in step with the scene, drawing each as
 * instanced cubes or as a sparse brick volume. A sync first drops state of unloaded models and
 * collects finished builds, then compares each loaded model with its entry and updates what
 * differs. Builds run as jobs over a snapshot and report through one-shot channels, moving from
 * pending to ready to installed. Hash keys tie a result to the inputs it was built from, so a
 * result for outdated inputs is not installed. The old form stays drawn until its replacement is
 * ready.
 */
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

// The alpha in both edge colours is a placeholder for the layout: edge_style_of overwrites it
// according to translucency.
constexpr Vec4 kSelectedEdge{0.0953f, 0.3662f, 1.0f, 1.0f};
constexpr Vec4 kPlainEdge{0.03f, 0.05f, 0.06f, 1.0f};

// The range is half open. An alpha below the visible threshold counts as hidden rather than
// translucent, and one exactly at the opaque threshold counts as opaque.
bool translucent_alpha(float a) { return a >= kVisibleBlockAlpha && a < kOpaqueBlockAlpha; }

// Exact comparison, stop by stop and in order. Positions are tested with a negated equality, so a
// NaN position makes two tables differ even when they are copies of each other.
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

// Two absent boxes are the same, while an absent and a present one differ. The bounds are compared
// exactly, without tolerance, so the smallest drag of a clip face counts as a change.
bool same_box(const std::optional<bm::BlockBox>& a, const std::optional<bm::BlockBox>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    for (int i = 0; i < 3; ++i)
        if (!(a->min[i] == b->min[i]) || !(a->max[i] == b->max[i])) return false;
    return true;
}

// A model without an active variable has nothing to wait for. Otherwise the cache has to carry the
// active variable's name as well as values, because after a switch it may still hold the previous
// variable's decode.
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

// A width of 0 means that no edges are drawn, and callers test for exactly that value. Selection
// draws edges even with wireframes off, at least 1 wide: a line width of 0.5 gives 1.0 for a
// selected model and 0.0 for an unselected one without wireframes.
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

// Uploads each edge chunk to a buffer of its own. A chunk that exceeds the device limit or fails
// to allocate is reported and skipped while the others go on, so the result can hold fewer chunks
// than were built.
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
        // The count is stored next to the buffer because the CPU-side edges are gone once the loop
        // moves on. Edge chunks are rebuilt from a snapshot, unlike instance chunks, which keep
        // their CPU copy.
        out.push_back({std::move(*buffer), static_cast<std::uint32_t>(chunk.size())});
    }
    return out;
}

// Takes the chunks by value so that their instances can be moved into the uploaded form. Empty or
// rejected chunks vanish from the result, and the order of the rest is kept.
std::vector<GpuInstanceChunk> upload_chunks(const gpu::Device& device, std::vector<InstanceChunk> chunks,
                                            const rendering::RenderLog* log) {
    std::vector<GpuInstanceChunk> out;
    out.reserve(chunks.size());
    for (auto& chunk : chunks)
        if (auto uploaded = upload_instance_chunk(device, std::move(chunk), log)) out.push_back(std::move(*uploaded));
    return out;
}

// Recomputes the grades in the kept CPU instances and writes the whole chunk again from offset 0.
// Blocks are neither added nor removed, so this is valid only while the set of drawn blocks is
// unchanged; otherwise a new surface build is needed.
void rewrite_instances(gpu::Queue& queue, std::vector<GpuInstanceChunk>& chunks, const BlockModelSnapshot& snap,
                       const rendering::RenderLog* log, std::uint64_t& failures) {
    for (auto& chunk : chunks) {
        refresh_instance_grades(snap, chunk.cpu);
        write_went_through(queue.write_buffer(chunk.buffer, 0, std::as_bytes(std::span(chunk.cpu.instances))), log,
                           kGpuCacheTarget, &failures);
    }
}

void start_surface_build(BlockModelGpuCache& cache, std::uint64_t id, const bm::LoadedBlockModel& model,
                         const bm::Xyz& origin, bool faded, bool translucent, std::uint64_t key) {
    // One surface build per model runs at a time, even if the key has moved on since. When its
    // result arrives under the old key, update_surface finds the mismatch and asks again, and the
    // outdated result is erased below.
    if (cache.pending_surfaces.contains(id)) return;
    if (auto ready = cache.ready_surfaces.find(id); ready != cache.ready_surfaces.end()) {
        if (ready->second.key == key) return;
        cache.ready_surfaces.erase(ready);
    }
    auto [sender, receiver] = make_one_shot_channel<Result<SurfaceBuildLists>>();
    // The job captures the snapshot, origin and flags by value and refers to neither the model nor
    // the cache, since it may run after this sync has returned.
    auto job = [snapshot = snapshot_block_model(model), origin, faded, translucent,
                sender = std::move(sender)]() mutable {
        sender.send(run_block_surface_build(snapshot, origin, faded, translucent));
    };
    // The receiver is registered before the job is handed over. Without a submit function the job
    // runs right here, and its result waits in the channel until the next sync receives it.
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
    // A slice view asks for a volume whatever the block counts are. The caller still has to check
    // that volume rendering is available.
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
    // Without a regular or bricked layout the cell count cannot be compared with the block count.
    // Translucent or faded models then become volumes, and opaque ones do so only when their
    // exposed block count is unknown.
    if (irregular) return translucent_or_faded ? true : !t.has_value();

    std::uint64_t product = 0;
    // The product is formed with overflow checks, because a wrapped cell count would make the fill
    // ratio below meaningless.
    const bool overflow = __builtin_mul_overflow(dims[0], dims[1], &product) ||
                          __builtin_mul_overflow(product, dims[2], &product);
    const std::uint64_t g = dims[0] * dims[1] * dims[2];  // the grid's own cell count
    // Bricks are 8 cells wide and a partly filled one counts in full: 17 cells give (17 + 7) / 8 =
    // 3 bricks.
    auto bricks = [&](int a) { return static_cast<double>((dims[a] + 7) / 8); };
    if (translucent_or_faded) {
        // Counts that contradict each other choose the volume. Testing for a zero product here
        // also keeps the fill ratio from dividing by zero.
        if (overflow || b > product || product == 0 || g != product) return true;
        if (b == 0) return false;
        const double r = static_cast<double>(b) / static_cast<double>(g);
        const double d = std::sqrt(bricks(0) * bricks(0) + bricks(1) * bricks(1) + bricks(2) * bricks(2));
        // Compares the blocks with a cost that grows with the brick diagonal. For 80 x 80 x 80
        // cells there are 10 bricks a side and d is about 17.32. A full grid (r = 1) has a
        // threshold near 21,650, so its 512,000 blocks become a volume; with 40,000 blocks the
        // threshold is about 51,200 and the model stays cubes.
        return static_cast<double>(b) >= 2500.0 * d * (1.0 - 0.5 * r) * (1.0 + 0.25 * (1.0 - r));
    }
    if (!t) return true;
    // More exposed blocks than rendered ones is a contradiction too, and is handled like the other
    // inconsistent counts.
    if (overflow || product == 0 || product != g || product < b || *t > b) return true;
    if (b == 0) return false;
    const double r = static_cast<double>(b) / static_cast<double>(g);
    std::array<double, 3> s{bricks(0), bricks(1), bricks(2)};
    std::sort(s.begin(), s.end());
    // For opaque models the exposed blocks are what counts, set against the two shortest brick
    // sides. A full 80 x 80 x 80 grid gives 1500 * 14.14 + 90,000 + 70,000, about 181,200, so with
    // 37,448 exposed blocks it stays cubes.
    return static_cast<double>(*t) >= 1500.0 * std::sqrt(s[0] * s[0] + s[1] * s[1]) + 90000.0 + 70000.0 * r;
}

// One translucent colour in the ramp is enough to make the whole model translucent. The model's
// own colour is left out when an active variable hides blocks with empty values, and is the sole
// criterion when no variable is active.
bool block_model_translucent(const bm::LoadedBlockModel& model, const bm::BlockColorRamp& table) {
    if (model.active_color_variable) {
        if (translucent_alpha(table.below_color[3])) return true;
        for (const auto& stop : table.ramp_stops)
            if (translucent_alpha(stop.color[3])) return true;
    }
    return translucent_alpha(model.color[3]) && (!model.active_color_variable || !model.hide_empty_color_values);
}

// Hashes what decides which blocks are visible, not how they look. Colours enter only as visible
// or hidden, so turning a stop from opaque red to opaque blue keeps the key and the volume is
// merely restyled, whereas moving a stop or hiding it starts a new build.
std::uint64_t block_volume_cache_key(const bm::LoadedBlockModel& model, const bm::BlockColorRamp& table) {
    model::SipHasher13 h;
    // The presence flag goes in before the name, which keeps "no variable" apart from a variable
    // whose name is empty.
    h.write_u64(model.active_color_variable ? 1 : 0);
    if (model.active_color_variable) h.write_text(*model.active_color_variable);
    h.write_u8(model.hide_empty_color_values ? 1 : 0);
    h.write_u8(table.below_color[3] >= kVisibleBlockAlpha ? 1 : 0);
    for (const auto& stop : table.ramp_stops) {
        // The bit pattern is hashed, so positions 0.0 and -0.0 give different keys although they
        // compare equal in same_table.
        h.write_u32(std::bit_cast<std::uint32_t>(stop.ramp_position));
        h.write_u8(stop.less_equal ? 1 : 0);
        h.write_u8(stop.color[3] >= kVisibleBlockAlpha ? 1 : 0);
    }
    return h.finish();
}

// Identifies a built surface. The origin is part of it because instances are placed relative to
// the origin, and the fingerprint stands for the set of hidden blocks. The order of the writes is
// part of the key.
std::uint64_t block_surface_cache_key(const BlockSurfaceKeyInputs& inputs, const bm::LoadedBlockModel& model) {
    model::SipHasher13 h;
    for (double v : inputs.scene_origin) h.write_f64(v);
    h.write_u8(inputs.faded ? 1 : 0);
    h.write_u8(inputs.translucent ? 1 : 0);
    h.write_u64(inputs.hidden_blocks_fingerprint);
    if (model.clip_box) {
        const bm::BlockModelSlice clamped = bm::clip_box_within_extent(*model.clip_box, model.content);
        // A clip box that covers the whole extent after clamping adds nothing to the hash, so
        // switching on a box that cuts nothing away does not cause a rebuild.
        const bool whole = clamped.min == model.content.local_min && clamped.max == model.content.local_max;
        if (!whole) {
            for (double v : clamped.min) h.write_f64(v);
            for (double v : clamped.max) h.write_f64(v);
        }
    }
    // Colouring enters the key only for faded or translucent models. For an opaque one, a
    // recolouring that hides no further blocks is handled by the style uniform and rewritten
    // grades, without a new surface.
    if (inputs.faded || inputs.translucent) {
        h.write_u64(model.active_color_variable ? 1 : 0);
        if (model.active_color_variable) h.write_text(*model.active_color_variable);
        h.write_u8(model.hide_empty_color_values ? 1 : 0);
        h.write_u8(model.color[3] >= kOpaqueBlockAlpha ? 1 : 0);
        const bm::BlockColorRamp ramp = bm::build_block_variable_color_table(model);
        h.write_u8(ramp.below_color[3] >= kVisibleBlockAlpha ? 1 : 0);
        // The opaque threshold is hashed beside the visible one, unlike in the volume key. A stop
        // going from half transparent to opaque therefore changes this key.
        h.write_u8(ramp.below_color[3] >= kOpaqueBlockAlpha ? 1 : 0);
        for (const bm::RampStop& stop : ramp.ramp_stops) {
            h.write_f32(stop.ramp_position);
            h.write_u8(stop.less_equal ? 1 : 0);
            h.write_u8(stop.color[3] >= kVisibleBlockAlpha ? 1 : 0);
            h.write_u8(stop.color[3] >= kOpaqueBlockAlpha ? 1 : 0);
        }
    }
    // While a newly chosen variable is still decoding, the key differs from that of a surface
    // built with decoded values. For an opaque model it returns to the earlier value once the
    // decode arrives, if nothing else has changed.
    h.write_u8(decode_ready(model) ? 1 : 0);
    return h.finish();
}

// Reduces a ramp to the positions where visibility flips. With a hidden below colour and stops at
// 0.2 visible, 0.5 visible and 0.8 hidden, the result is (0, hidden), (0.2, visible), (0.8,
// hidden). Equal lists let changes_since_last_sync keep the old fingerprint.
std::vector<std::pair<float, bool>> colour_visibility_steps(const bm::BlockColorRamp& table) {
    std::vector<std::pair<float, bool>> steps{{0.0f, table.below_color[3] >= kVisibleBlockAlpha}};
    for (const auto& stop : table.ramp_stops) {
        const bool visible = stop.color[3] >= kVisibleBlockAlpha;
        if (visible == steps.back().second) continue;
        const float at = std::clamp(stop.ramp_position, 0.0f, 1.0f);
        // A flip at the same clamped position replaces the previous step instead of following it.
        // A hidden below colour with a visible first stop at 0 gives the single step (0, visible).
        if (at == steps.back().first)
            steps.back() = {at, visible};
        else
            steps.emplace_back(at, visible);
    }
    return steps;
}

// Returns no box when the clip box narrows nothing. The anchor is subtracted here, before
// block_model_style converts the bounds to float, because large coordinates would lose their small
// differences in that conversion.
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
    // Fading scales the fallback alpha, for example from 1.0 to 0.3. The ramp colours below are
    // passed on unscaled.
    if (faded) s.fallback_color[3] *= 0.3f;
    // Choosing a variable is not enough to switch colouring on; it must also have a render state.
    // Until then the fallback colour applies.
    const bool coloured = model.active_color_variable && bm::active_block_variable_render_state(model).has_value();
    // One slot is reserved for the below colour, so at most kRampSlots - 1 stops fit and later
    // ones are cut off. The options carry the number of slots in use: three stops give 4.
    const std::size_t stops = std::min<std::size_t>(table.ramp_stops.size(), rendering::kRampSlots - 1);
    s.options = {coloured ? 1.0f : 0.0f, static_cast<float>(1 + stops), 0.0f, 0.0f};
    const BlockPlacement p = block_model_placement(model);
    rendering::Vec4* rows[3] = {&s.rotation_0, &s.rotation_1, &s.rotation_2};
    // Each of these vectors receives one column of the placement. Read as matrix rows, they
    // therefore form the transpose of the matrix with those columns.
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
        // With no clip box the bounds are the extremes of float, so the same range test works with
        // and without clipping and needs no separate flag.
        s.clip_min = {rendering::kLowestFloat, rendering::kLowestFloat, rendering::kLowestFloat, rendering::kLowestFloat};
        s.clip_max = {rendering::kHighestFloat, rendering::kHighestFloat, rendering::kHighestFloat, rendering::kHighestFloat};
    }
    s.clip_min[3] = s.clip_max[3] = 0.0f;
    const float interpolate = table.interpolate ? 1.0f : 0.0f;
    // Slot 0 holds the colour below the ramp. Its position of -1 lies under the 0 to 1 range of
    // the ramp, which keeps it ahead of a first stop at 0.
    s.stops[0] = {table.below_color, {-1.0f, interpolate, 0.0f, 0.0f}};
    for (std::size_t i = 0; i < stops; ++i) {
        const auto& stop = table.ramp_stops[i];
        s.stops[i + 1] = {stop.color, {stop.ramp_position, interpolate, stop.less_equal ? 1.0f : 0.0f, 0.0f}};
    }
    return s;
}

// Returns nothing for an empty chunk, one over the device limit or a failed allocation. Emptiness
// is not reported, since a model may simply have no blocks of one kind; the other two are logged
// as errors.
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
    // The count has to be read before the chunk is moved away on the next line. The moved
    // instances stay in the entry as the source for rewrite_instances.
    out.count = static_cast<std::uint32_t>(chunk.instances.size());
    out.cpu = std::move(chunk);
    out.buffer = std::move(*buffer);
    return out;
}

// ---- the per-frame sync ------------------------------------------------------------------------------------------

namespace {

// Entries, builds and results of models that are no longer loaded go.
void drop_unloaded_models(BlockModelGpuCache& cache, const BlockModelSyncInputs& in) {
    // A model that is still listed but not loaded is treated like one that was removed.
    std::unordered_set<std::uint64_t> loaded;
    for (const auto& m : in.models)
        if (m.header.loaded) loaded.insert(m.id.value);
    // Erasing a pending build drops its receiver, so a job that is still running finishes without
    // its result reaching the cache.
    auto prune = [&](auto& map) { std::erase_if(map, [&](const auto& kv) { return !loaded.contains(kv.first); }); };
    const std::size_t entries_before = cache.entries.size();
    prune(cache.entries);
    // The revision moves only when an entry went away, because pending and ready builds are not
    // drawn yet.
    if (cache.entries.size() != entries_before) ++cache.revision;
    prune(cache.pending_volumes);
    prune(cache.ready_volumes);
    prune(cache.pending_surfaces);
    prune(cache.ready_surfaces);
}

// Gives an empty name when no listed model has the id.
std::string name_of(const BlockModelSyncInputs& in, std::uint64_t id) {
    for (const auto& m : in.models)
        if (m.id.value == id) return m.name;
    return {};
}

void receive_volume_builds(BlockModelGpuCache& cache, const BlockModelSyncInputs& in) {
    for (auto it = cache.pending_volumes.begin(); it != cache.pending_volumes.end();) {
        std::optional<VolumeBuildResult> out;
        const ReceiveStatus status = it->second.first.try_receive(out);
        // An unfinished build stays in the map and is polled again at the next sync; nothing here
        // blocks.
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
                // The failed build is kept as a null volume under its key. install_volume then
                // marks the key as installed without a volume, so the model remains cubes and the
                // same build is not repeated while it is wanted as a volume.
                cache.ready_volumes[it->first] = {nullptr, it->second.second};
            }
        } else {
            // A disconnection leaves no ready result behind, so start_volume_build may start the
            // build again in this very sync.
            log_line(in, rendering::kLevelWarning, "Block-volume preparation worker disconnected");
        }
        it = cache.pending_volumes.erase(it);
    }
}

// A failure is kept as an empty result under its key, so that no new build starts until the key changes, and
// reported on the console with the model's name.
void receive_surface_builds(BlockModelGpuCache& cache, const BlockModelSyncInputs& in) {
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
                         fmt::format("Block-model surface build failed for '{}': {}", name_of(in, it->first),
                                     out->error().chain()));
                cache.ready_surfaces[it->first] = {{}, it->second.second};
            }
        } else {
            // Unlike a failed build, a lost worker records nothing under the key, which leaves
            // update_surface free to request the surface again.
            log_line(in, rendering::kLevelWarning, "Block-model surface build worker disconnected");
        }
        it = cache.pending_surfaces.erase(it);
    }
}

// One loaded model as this frame sees it.
struct ModelFrame {
    // The order matters: the table decides translucency, which together with fading decides the
    // form and the edge style. The frame holds a reference to the model and must not outlive the
    // sync of that model.
    ModelFrame(const BlockModelSyncInputs& in, const bm::LoadedBlockModel& m) : model(m), id(m.id.value) {
        const model::ItemKey key = model::item_key(m.id);
        selected = set_contains(in.items.selected, key);
        faded = set_contains(in.items.faded, key);
        table = bm::build_block_variable_color_table(m);
        translucent = block_model_translucent(m, table);
        // Where volume rendering is unavailable this stays false, even in a slice view, and the
        // model is drawn as cubes.
        volume_form = volume_rendering_available() && use_volume_rendering(m, translucent || faded, in.slice_view_active);
        edge = edge_style_of(selected, translucent, in.show_wireframes, in.edge_line_width);
        clip_local = narrowing_clip_box(m);
    }

    // The model's snapshot, taken once and only when a step needs it.
    const BlockModelSnapshot& snap() {
        // Several steps may need the snapshot in one sync, while an unchanged model usually needs
        // none. Later calls return the stored one.
        if (!snapshot) snapshot = snapshot_block_model(model);
        return *snapshot;
    }

    const bm::LoadedBlockModel& model;
    std::uint64_t id = 0;
    bool selected = false;
    bool faded = false;
    bm::BlockColorRamp table;
    bool translucent = false;
    bool volume_form = false;
    // Set by start_volume_build, and left at 0 when that returns early because the model is not a
    // volume or its variable is not decoded.
    std::uint64_t volume_key = 0;
    std::optional<ReadyVolume> taken;  // a finished volume for the current key
    EdgeStyleValues edge;
    std::optional<bm::BlockBox> clip_local;
    std::optional<BlockModelSnapshot> snapshot;
};

// The queue the sync writes through, and the inputs it was given.
struct SyncContext {
    const BlockModelSyncInputs& in;
    const gpu::Device& device;
    // Held by value as a copy of the caller's queue, whereas the inputs and the device are
    // references that must live as long as the sync.
    gpu::Queue queue;
};

// A volume build for a model drawn as a volume whose key has neither a build, a result nor an installed volume.
void start_volume_build(BlockModelGpuCache& cache, ModelFrame& m) {
    // The build waits for the decode, since visibility depends on the values. A volume installed
    // earlier remains on screen meanwhile.
    if (!m.volume_form || !decode_ready(m.model)) return;
    m.volume_key = block_volume_cache_key(m.model, m.table);
    const auto entry = cache.entries.find(m.id);
    // This also holds after a failed build, where volume_installed is set although there is no
    // volume.
    const bool built =
        entry != cache.entries.end() && entry->second.volume_installed && entry->second.volume_key == m.volume_key;
    const auto ready = cache.ready_volumes.find(m.id);
    const bool waiting = ready != cache.ready_volumes.end() && ready->second.key == m.volume_key;
    // A pending build blocks a new one even when it was started for another key. Its result is
    // then not taken, and the following sync replaces it.
    if (built || cache.pending_volumes.contains(m.id) || waiting) return;
    // What is left at this point was built for another key and would never be taken under the
    // current one.
    cache.ready_volumes.erase(m.id);
    auto [sender, receiver] = make_one_shot_channel<VolumeBuildResult>();
    auto job = [snapshot = snapshot_block_model(m.model), sender = std::move(sender),
                limit = cache.cell_memory_limit]() mutable { sender.send(build_sparse_brick_volume(snapshot, limit)); };
    cache.pending_volumes.emplace(m.id, std::make_pair(std::move(receiver), m.volume_key));
    ++cache.volume_builds_started;
    if (cache.submit)
        (void)cache.submit(std::move(job));
    else
        job();
}

// A ready volume built for the current key is taken.
void take_ready_volume(BlockModelGpuCache& cache, ModelFrame& m) {
    // Must run after start_volume_build, which computes the key compared here. Moving the result
    // out and erasing it ensures that it is installed once.
    if (!m.volume_form) return;
    if (auto ready = cache.ready_volumes.find(m.id); ready != cache.ready_volumes.end() && ready->second.key == m.volume_key) {
        m.taken = std::move(ready->second);
        cache.ready_volumes.erase(ready);
    }
}

void install_volume(SyncContext& sync, BlockModelGpuCache& cache, ModelFrame& m, BlockModelGpuEntry& e) {
    const bm::Xyz& origin = sync.in.scene_origin;
    // The old volume is released before the new one is created, so the entry does not hold the GPU
    // memory of both.
    e.volume.reset();
    if (m.taken->volume) {
        VolumeGpuInputs v{&sync.device, &sync.queue, origin, &m.model, sync.in.volume_layout,
                          sync.in.boundary_highlights, sync.in.log, cache.volume_pool_cap};
        e.volume = create_block_volume_gpu_buffers(v, std::move(m.taken->volume));
    }
    // Set even if the build or the upload gave no volume, which is what stops the same key from
    // being built again.
    e.volume_installed = true;
    e.volume_key = m.taken->key;
    e.scene_origin = origin;
    // The cubes are given up only when a volume really exists; otherwise they remain as the drawn
    // form.
    if (e.volume) {
        e.opaque_chunks.clear();
        e.translucent_chunks.clear();
    }
}

// A new entry: what the model looks like now, its uniforms and, unless a volume is drawn, its surface build.
BlockModelGpuEntry& add_entry(SyncContext& sync, BlockModelGpuCache& cache, ModelFrame& m) {
    const BlockModelSyncInputs& in = sync.in;
    const gpu::Device& device = sync.device;
    const bm::Xyz& origin = in.scene_origin;
    const bm::LoadedBlockModel& model = m.model;
    BlockModelGpuEntry e;
    e.visible = model.visible;
    // The volume goes first because its presence decides whether a surface build is needed.
    // Clearing the taken result keeps update_volume from installing it a second time in the same
    // sync.
    if (m.taken) {
        install_volume(sync, cache, m, e);
        m.taken.reset();
    }
    e.hidden_fingerprint = hidden_blocks_fingerprint(m.snap());
    e.instance_origin = origin;
    e.clip = m.clip_local;
    e.table = m.table;
    e.variable = model.active_color_variable;
    e.variable_decoded = decode_ready(model);
    e.fallback = model.color;
    e.translucent = m.translucent;
    e.faded = m.faded;
    e.hide_empty = model.hide_empty_color_values;
    e.boundary_highlights = in.boundary_highlights;
    e.scene_origin = origin;
    e.placement = block_model_placement(model);
    e.edge_color = m.edge.color;
    e.edge_width = m.edge.width;
    if (!e.volume) {
        e.surface_key = block_surface_cache_key({origin, m.faded, m.translucent, e.hidden_fingerprint}, model);
        start_surface_build(cache, m.id, model, origin, m.faded, m.translucent, e.surface_key);
        e.surface_key = 0;  // nothing installed yet
    }
    // Both origins are the same here, so the translation is zero until the scene origin moves away
    // from the one the instances were built for.
    const rendering::BlockModelStyle style =
        block_model_style(model, m.table, clip_box_in_instance_frame(origin, model), origin, origin, m.faded);
    auto style_buffer = device.create_buffer_init("Block Model Surface Style Uniform",
                                                  gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst,
                                                  std::as_bytes(std::span(&style, 1)));
    if (style_buffer) {
        e.style_buffer = std::move(*style_buffer);
        if (auto group = device.create_bind_group(
                {"Block Model Surface Style Bind Group", *in.style_layout, {{0, gpu::BufferBinding{e.style_buffer}}}}))
            e.style_bind_group = std::move(*group);
    }
    if (m.edge.width > 0.0f) e.edges = upload_edges(device, origin, m.snap(), in.log);
    const rendering::EdgeStyle edge_u = edge_uniform(m.edge);
    // The edge uniform is created even when the width is 0, so that update_edges has a buffer to
    // write to once the model is selected or wireframes are switched on.
    auto edge_buffer = device.create_buffer_init("Block Model Edge Style Uniform",
                                                 gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst,
                                                 std::as_bytes(std::span(&edge_u, 1)));
    if (edge_buffer) {
        e.edge_style_buffer = std::move(*edge_buffer);
        if (auto group = device.create_bind_group({"Block Model Edge Style Bind Group", *in.edge_style_layout,
                                                   {{0, gpu::BufferBinding{e.edge_style_buffer}}}}))
            e.edge_style_bind_group = std::move(*group);
    }
    ++cache.revision;
    return cache.entries.emplace(m.id, std::move(e)).first->second;
}

// What changed since the entry was last brought up to date.
struct EntryChanges {
    bool variable = false;
    bool fallback = false;
    bool table = false;
    bool class_ = false;  // translucent or faded
    bool origin = false;
    bool hide = false;
    bool highlight = false;
    bool clip = false;
    bool edge_style = false;
    bool edges_toggled = false;
    bool fingerprint = false;
    std::uint64_t hidden_fingerprint = 0;
    std::uint64_t surface_key = 0;

    // The variable is left out because sync_model tests it separately, together with what is
    // installed. The two keys and values carried in this struct are not changes themselves.
    bool any_but_variable() const {
        return fallback || table || class_ || origin || hide || highlight || clip || edge_style || edges_toggled ||
               fingerprint;
    }
};

EntryChanges changes_since_last_sync(const BlockModelSyncInputs& in, ModelFrame& m, const BlockModelGpuEntry& e) {
    const bm::LoadedBlockModel& model = m.model;
    EntryChanges c;
    // A pending choice's decode arriving counts as a change of variable: the surface key is then the one of
    // the surface already installed, so only rewriting the grades shows the new colouring.
    c.variable = e.variable != model.active_color_variable || e.variable_decoded != decode_ready(model);
    c.fallback = e.fallback != model.color;
    c.table = !same_table(e.table, m.table);
    c.class_ = e.translucent != m.translucent || e.faded != m.faded;
    // Compared with the origin of the last sync, not with the one the instances were built for,
    // which can be older.
    c.origin = e.scene_origin != in.scene_origin;
    c.hide = e.hide_empty != model.hide_empty_color_values;
    c.highlight = e.boundary_highlights != in.boundary_highlights;
    c.clip = !same_box(e.clip, m.clip_local);
    c.edge_style = e.edge_color != m.edge.color || !(e.edge_width == m.edge.width);
    // True only when the width crosses zero. Going from 1 to 2 changes the style but leaves this
    // false, so the edge geometry is kept.
    c.edges_toggled = (e.edge_width == 0.0f) != (m.edge.width == 0.0f);
    c.hidden_fingerprint = e.hidden_fingerprint;
    // A new fingerprint needs a snapshot, so the old one is kept when the drawn set cannot have
    // changed through colouring. Changing a stop's hue at full alpha leaves the visibility steps
    // equal and avoids the snapshot.
    const bool reuse_fingerprint = !c.hide && !c.variable &&
                                   (!c.table || colour_visibility_steps(e.table) == colour_visibility_steps(m.table));
    if (!reuse_fingerprint) c.hidden_fingerprint = hidden_blocks_fingerprint(m.snap());
    c.fingerprint = c.hidden_fingerprint != e.hidden_fingerprint;
    c.surface_key = block_surface_cache_key({in.scene_origin, m.faded, m.translucent, c.hidden_fingerprint}, model);
    return c;
}

// Volume: install a taken one, or restyle the volume that is drawn until the new one arrives.
void update_volume(SyncContext& sync, BlockModelGpuCache& cache, ModelFrame& m, BlockModelGpuEntry& e,
                   const EntryChanges& c) {
    // A volume whose model now wants cubes matches none of the branches. It is kept as it is until
    // update_surface has a surface to put in its place.
    if (m.taken) {
        install_volume(sync, cache, m, e);
    } else if (!m.volume_form && !e.volume) {
        // Forgetting the installed state lets a later return to volume form start a build again,
        // even under a key that failed before.
        e.volume_installed = false;
    } else if (m.volume_form && e.volume &&
               (c.variable || c.fallback || c.table || c.hide || c.origin || c.clip || c.highlight)) {
        VolumeGpuInputs v{&sync.device, &sync.queue, sync.in.scene_origin, &m.model, sync.in.volume_layout,
                          sync.in.boundary_highlights, sync.in.log};
        restyle_block_volume(v, *e.volume);
    }
}

// Edges follow the drawn blocks, the clip box and the origin.
void update_edges(SyncContext& sync, BlockModelGpuCache& cache, ModelFrame& m, BlockModelGpuEntry& e,
                  const EntryChanges& c) {
    // Geometry is rebuilt when the drawn blocks, clip box or origin change, or when edges are
    // switched on. The entry still holds the previous width here, which is how a width of 0
    // becoming 1 is recognised.
    if (m.edge.width > 0.0f && (c.fingerprint || c.clip || c.origin || (c.edges_toggled && e.edge_width == 0.0f)))
        e.edges = upload_edges(sync.device, sync.in.scene_origin, m.snap(), sync.in.log);
    else if (m.edge.width == 0.0f)
        e.edges.clear();
    if (c.edge_style) {
        const rendering::EdgeStyle u = edge_uniform(m.edge);
        write_went_through(sync.queue.write_buffer_value(e.edge_style_buffer, 0, u), sync.in.log, kGpuCacheTarget,
                           &cache.failed_gpu_writes);
    }
}

// Surface: install a ready result for the current key, or start its build.
void update_surface(SyncContext& sync, BlockModelGpuCache& cache, ModelFrame& m, BlockModelGpuEntry& e,
                    const EntryChanges& c, bool ready_surface) {
    const bm::Xyz& origin = sync.in.scene_origin;
    if (e.volume && m.volume_form) {
        // Installing a volume emptied the cube chunks, so the surface must not count as installed
        // when the model later goes back to cubes.
        e.surface_installed = false;
    } else if (ready_surface || (e.volume && !m.volume_form && cache.ready_surfaces.contains(m.id) &&
                                 cache.ready_surfaces.at(m.id).key == c.surface_key)) {
        // Extracting the node removes the result from the map and gives ownership of its lists,
        // which the uploads then consume.
        auto node = cache.ready_surfaces.extract(m.id);
        e.opaque_chunks = upload_chunks(sync.device, std::move(node.mapped().lists.opaque), sync.in.log);
        e.translucent_chunks = upload_chunks(sync.device, std::move(node.mapped().lists.translucent), sync.in.log);
        // Records the frame of the new instances. If they were built at x = 1000 and the scene
        // origin later moves to 1010, the style shifts them by -10 until a rebuilt surface
        // arrives.
        e.instance_origin = origin;
        // A volume is released only now that the cubes are uploaded, so the model does not go
        // blank while its surface is being built.
        e.volume.reset();
        e.volume_installed = false;
        e.surface_installed = true;
        e.surface_key = c.surface_key;
    } else if (!e.surface_installed || e.surface_key != c.surface_key || e.volume) {
        start_surface_build(cache, m.id, m.model, origin, m.faded, m.translucent, c.surface_key);
    }
}

// The entry now stands for what the model looks like this frame.
void record_synced_state(const BlockModelSyncInputs& in, const ModelFrame& m, BlockModelGpuEntry& e,
                         const EntryChanges& c) {
    // Has to come last, because the steps before it compare against the previous values. The
    // volume and surface keys are absent here since they change only on installation.
    const bm::LoadedBlockModel& model = m.model;
    e.variable = model.active_color_variable;
    e.variable_decoded = decode_ready(model);
    e.table = m.table;
    e.hide_empty = model.hide_empty_color_values;
    e.hidden_fingerprint = c.hidden_fingerprint;
    e.translucent = m.translucent;
    e.faded = m.faded;
    e.fallback = model.color;
    e.clip = m.clip_local;
    e.edge_color = m.edge.color;
    e.edge_width = m.edge.width;
    e.boundary_highlights = in.boundary_highlights;
    e.scene_origin = in.scene_origin;
    e.placement = block_model_placement(model);
}

void sync_model(SyncContext& sync, BlockModelGpuCache& cache, const bm::LoadedBlockModel& model) {
    const BlockModelSyncInputs& in = sync.in;
    ModelFrame m(in, model);
    // Starting comes before taking because it sets the volume key. A ready result with that key is
    // left untouched by it.
    start_volume_build(cache, m);
    take_ready_volume(cache, m);

    auto found = cache.entries.find(m.id);
    // Visibility is updated ahead of the change test, so hiding or showing a model takes effect
    // even when the sync returns early, and by itself does not raise the revision.
    if (found != cache.entries.end()) found->second.visible = model.visible;
    BlockModelGpuEntry& e = found != cache.entries.end() ? found->second : add_entry(sync, cache, m);

    const EntryChanges c = changes_since_last_sync(in, m, e);
    const bool ready_surface =
        cache.ready_surfaces.contains(m.id) && cache.ready_surfaces.at(m.id).key == c.surface_key && !e.volume;
    if (!e.volume) {
        // Nothing is left to do when the installed surface has the current key, no result waits
        // and no input changed. The return also avoids GPU writes for an idle model.
        if (!c.variable && e.surface_installed && e.surface_key == c.surface_key && !m.taken && !c.any_but_variable() &&
            !ready_surface)
            return;
    } else if (!c.variable && m.volume_form && !m.taken && !c.any_but_variable()) {
        return;
    }
    ++cache.revision;

    // The volume comes before the surface, since update_surface looks at whether a volume is now
    // installed to decide between the two forms.
    update_volume(sync, cache, m, e, c);
    // Instance grades follow a colouring change at once when the set of drawn blocks stays.
    if ((c.hide || c.variable) && !c.fingerprint && !e.volume) {
        // When the fingerprint did change, these instances no longer match the blocks to be drawn,
        // and the work is left to the new surface.
        rewrite_instances(sync.queue, e.opaque_chunks, m.snap(), in.log, cache.failed_gpu_writes);
        rewrite_instances(sync.queue, e.translucent_chunks, m.snap(), in.log, cache.failed_gpu_writes);
    }
    update_edges(sync, cache, m, e, c);
    update_surface(sync, cache, m, e, c, ready_surface);

    // Style: the colouring, the clip box (in the frame of the installed instances) and the translation from
    // the instances' origin to the current one.
    const rendering::BlockModelStyle style = block_model_style(
        model, m.table, clip_box_in_instance_frame(e.instance_origin, model), e.instance_origin, in.scene_origin, m.faded);
    // Written after update_surface, so that the translation and clip box refer to the instances
    // installed by now, be they old or new.
    write_went_through(sync.queue.write_buffer_value(e.style_buffer, 0, style), in.log, kGpuCacheTarget,
                       &cache.failed_gpu_writes);
    record_synced_state(in, m, e, c);
}

}  // namespace

// Called once per frame with a device and queue that must not be null, as both are dereferenced at
// once. Finished builds are received before the models are visited, so a result can be installed
// in the sync that receives it.
void sync_block_model_gpu_cache(BlockModelGpuCache& cache, const BlockModelSyncInputs& in) {
    SyncContext sync{in, *in.device, *in.queue};
    drop_unloaded_models(cache, in);
    receive_volume_builds(cache, in);
    receive_surface_builds(cache, in);
    for (const auto& model : in.models)
        if (model.header.loaded) sync_model(sync, cache, model);
}

}  // namespace vantric::rendering::scene
