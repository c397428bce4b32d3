/*
 * Keeps triangulated surfaces on the GPU and draws them. sync_triangulation_gpu_cache drops stale
 * entries, refreshes the styles of kept ones and starts new ones. A new surface is cut into chunks
 * of at most chunk_triangle_limit triangles, on a worker where there is one, and uploaded within a
 * time budget that may span several frames. The draw functions then cull by chunk and draw what
 * has landed so far, so the sync should run before them in a frame. Positions are reduced to
 * floats only after subtracting a nearby origin in doubles, and an entry holds only for the scene
 * origin it was built with.
 */
#include "rendering/graphics/triangulation_gpu_cache.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "common/huge_pages.h"
#include "model/triangulation/loaded_triangulation.h"
#include "rendering/graphics/frame_inputs.h"
#include "rendering/graphics/raster_cache.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_caches.h"
#include "rendering/projections.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;
using model::triangulation::LoadedTriangulation;
using model::triangulation::TriangulationMesh;

namespace {

constexpr Vec4 kSelectionColor{0.0953f, 0.3662f, 1.0f, 1.0f};
constexpr Vec4 kHighlightColor{1.0f, 0.85f, 0.0f, 1.0f};
// A surface colour with at least this alpha is drawn in the opaque pass, else among the translucent ones.
constexpr float kOpaqueSurfaceAlpha = 0.999f;

// Any NaN counts as a change.
bool differs(const Vec4& a, const Vec4& b) {
    // Written as a negated equality because NaN equals nothing, itself included. An entry whose
    // colour holds a NaN is therefore written to the GPU again at each refresh.
    for (std::size_t i = 0; i < 4; ++i)
        if (!(a[i] == b[i])) return true;
    return false;
}
bool differs(float a, float b) { return !(a == b); }

// Only params[0] is used: the raster's opacity, which is zero for a surface that is not draped.
// NaN is tested first because std::clamp would pass it through; 1.7 becomes 1 and -0.2 becomes 0.
SurfaceStyle surface_style_of(const Vec4& color, bool draped, float raster_opacity) {
    SurfaceStyle s;
    s.color = color;
    const float opacity = std::isnan(raster_opacity) ? 0.0f : std::clamp(raster_opacity, 0.0f, 1.0f);
    s.params = {draped ? opacity : 0.0f, 0.0f, 0.0f, 0.0f};
    return s;
}

EdgeStyle edge_style_of(const Vec4& color, float width) {
    EdgeStyle s;
    s.color = color;
    s.width = width;
    return s;
}

// Uploads one value as a uniform buffer. Pass `writable` for a buffer that refresh_entry will
// rewrite, since a queue write needs CopyDst. On failure the error is reported and an empty buffer
// returned, which uniform_group turns into an empty bind group.
template <typename T>
gpu::Buffer uniform_buffer(const SceneRenderer& r, std::string label, const T& value, bool writable) {
    const auto usage = writable ? gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst : gpu::BufferUsage::Uniform;
    auto made = r.device.create_buffer_init(std::move(label), usage, std::as_bytes(std::span(&value, 1)));
    if (!made) {
        on_gpu_error(r.log, made.error());
        return {};
    }
    return *made;
}

// An empty buffer gives an empty group with no second report, so callers can create buffer and
// group in a row and test just the group.
gpu::BindGroup uniform_group(const SceneRenderer& r, std::string label, const gpu::BindGroupLayout& layout,
                             const gpu::Buffer& buffer) {
    if (!buffer) return {};
    auto made = r.device.create_bind_group({std::move(label), layout, {{0, gpu::BufferBinding{buffer}}}});
    if (!made) {
        on_gpu_error(r.log, made.error());
        return {};
    }
    return *made;
}

// Vertex or index data, written once at creation; `usage` is passed on as it is, so a caller that
// wants to rewrite the buffer later has to add CopyDst itself.
template <typename T>
gpu::Buffer data_buffer(const SceneRenderer& r, std::string label, gpu::BufferUsage usage, std::span<const T> data) {
    auto made = r.device.create_buffer_init(std::move(label), usage, std::as_bytes(data));
    if (!made) {
        on_gpu_error(r.log, made.error());
        return {};
    }
    return *made;
}

// Subtract the origin in doubles before calling this. Near 500,000 a float moves in steps of
// 0.03125, so narrowing first would lose the fine detail for good.
Vec3 to_f32(double x, double y, double z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// An unloaded triangulation keeps its entry, and its mesh for a later load, but leaves the scene.
bool cached(const LoadedTriangulation& t) { return t.header.loaded && t.mesh; }

// Stricter than cached(): a hidden or invisible surface keeps its GPU entry and is skipped only
// when drawing, so showing it again needs no upload.
bool shown(const LoadedTriangulation& t, const FrameInputs& inputs) {
    return cached(t) && t.visible && !scene::set_contains(inputs.items.hidden, model::item_key(t.id));
}

}  // namespace

// The most triangles one chunk may hold, from 1 to 100,000. A device limit of 1,440,000 bytes
// gives 1,440,000 / 72 = 20,000; from 7,200,000 bytes upwards the cap of 100,000 applies. Both the
// run count in start_entry and the cut in ask_cut must use this same value, or run numbers would
// name different faces.
std::uint32_t chunk_triangle_limit(std::uint64_t max_buffer_size) {
    const std::uint64_t l = std::min<std::uint64_t>(max_buffer_size, 268'435'456);
    const std::uint64_t limit = std::min(l / 72, l / 12);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(limit, 1, 100'000));
}

// Edge instances per buffer, counted at 24 bytes each within at most 64 MiB: 67,108,864 / 24 gives
// 2,796,202. The lower bound of 1 keeps later divisions by the chunk size valid.
std::uint64_t edge_chunk_size(std::uint64_t max_buffer_size) {
    return std::max<std::uint64_t>(std::min<std::uint64_t>(max_buffer_size, 64ull << 20) / 24, 1);
}

// Steps the hue by the golden ratio for each run, so neighbouring run numbers get clearly
// different colours, then converts it to RGB at fixed saturation and brightness. Run 0 has hue 0
// and gives (0.95, 0.3325, 0.3325); run 1 has hue 0.618, so sector 3, and gives about (0.33, 0.51,
// 0.95).
Vec4 chunk_debug_color(std::uint32_t k) {
    const float product = static_cast<float>(k) * 0.618034f;
    const float h = product - std::floor(product);
    const float s6 = 6.0f * h;
    const int i = static_cast<int>(std::floor(s6)) % 6;
    const float f = s6 - std::floor(s6);
    const float v = 0.95f, p = 0.3325f;
    const float q = v * (1.0f - 0.65f * f);
    const float t = v * (1.0f - 0.65f * (1.0f - f));
    switch (i) {
        case 0: return {v, t, p, 1.0f};
        case 1: return {q, v, p, 1.0f};
        case 2: return {p, v, t, 1.0f};
        case 3: return {p, q, v, 1.0f};
        case 4: return {t, p, v, 1.0f};
        default: return {v, p, q, 1.0f};
    }
}

namespace {

// Marks a free slot in RunVertexMap, so it must never be a real vertex index. start_entry keeps to
// that by refusing meshes of more than 0xFFFFFFFF vertices, which leaves 0xFFFFFFFE as the highest
// index.
constexpr std::uint32_t kNoVertex = std::numeric_limits<std::uint32_t>::max();

// Mesh vertex -> chunk vertex for the run being cut, an open-addressed table sized for the most distinct
// corners one run can have, so that every thread can keep its own: a table as long as the vertex list would
// cost each thread four bytes per vertex of the mesh. Only the slots one run filled are cleared after it.
class RunVertexMap {
public:
    explicit RunVertexMap(std::uint32_t longest_run) {
        // A run of n triangles has at most 3n distinct corners. The table takes the next power of
        // two at or above 1.5 times that, so it is never more than two thirds full and a probe
        // always ends at a free slot. For 100,000 triangles that is 300,000 corners, 450,000
        // wanted and 524,288 slots.
        const std::uint64_t corners = 3 * std::uint64_t{longest_run};
        while ((std::uint64_t{1} << bits_) < corners + corners / 2) ++bits_;
        keys_.assign(std::size_t{1} << bits_, kNoVertex);
        values_.resize(keys_.size());
    }

    // The slot of `vertex`, and whether it was already there.
    std::pair<std::uint32_t*, bool> find_or_add(std::uint32_t vertex) {
        const std::size_t mask = keys_.size() - 1;
        // Multiplicative hashing: the top `bits_` bits of the product choose the slot, which
        // spreads runs of consecutive vertex numbers over the table. With 19 bits the shift is 45
        // and slots run from 0 to 524,287.
        std::size_t slot = (std::uint64_t{vertex} * 0x9E3779B97F4A7C15ull) >> (64 - bits_);
        // Linear probing, wrapping round through the mask. It works without deletion marks because
        // slots are freed only together, in clear().
        for (;; slot = (slot + 1) & mask) {
            if (keys_[slot] == vertex) return {&values_[slot], true};
            if (keys_[slot] == kNoVertex) {
                keys_[slot] = vertex;
                used_.push_back(static_cast<std::uint32_t>(slot));
                // The value in a new slot is left over from an earlier run or zero, so the caller
                // must write it when the second member is false. The pointer stays good because
                // `values_` is not resized after construction.
                return {&values_[slot], false};
            }
        }
    }

    void clear() {
        for (std::uint32_t slot : used_) keys_[slot] = kNoVertex;
        used_.clear();
    }

private:
    // Starts at 4, so even the smallest table has 16 slots.
    int bits_ = 4;
    std::vector<std::uint32_t> keys_, values_, used_;
};

// Working storage that one thread reuses for run after run. `local` comes back empty from cut_run,
// while `claimed` is emptied at the start of the next cut.
struct RunScratch {
    explicit RunScratch(std::uint32_t longest_run) : local(longest_run) {}
    RunVertexMap local;
    std::vector<bool> claimed;
};

// One run of the order as a chunk: nothing when no face of it is usable.
std::optional<SurfaceChunkData> cut_run(const TriangulationMesh& mesh, std::span<const std::uint32_t> run,
                                        std::uint32_t k, RunScratch& scratch) {
    const auto& vertices = mesh.vertices();
    const auto& faces = mesh.faces();
    const std::uint64_t vertex_count = vertices.size();
    const std::uint64_t face_count = faces.size();
    // Face numbers come from the caller's order and corner numbers from the mesh, so both are
    // checked here before use; a face that fails is left out of the chunk.
    auto usable = [&](std::uint32_t face) {
        if (face >= face_count) return false;
        const auto& f = faces[face];
        return f[0] < vertex_count && f[1] < vertex_count && f[2] < vertex_count;
    };

    // The box starts inside out, so the first vertex sets both ends. It takes in the valid corners
    // of a face even if another corner is out of range, so it can be larger than the triangles
    // that are kept, but never smaller. A NaN coordinate loses the comparison and leaves the
    // running value as it was.
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (std::uint32_t face : run) {
        if (face >= face_count) continue;
        for (std::uint32_t v : faces[face]) {
            if (v >= vertex_count) continue;
            const auto& p = vertices[v];
            lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y), lo[2] = std::min(lo[2], p.z);
            hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y), hi[2] = std::max(hi[2], p.z);
        }
    }
    // Still infinite when the run had no valid vertex. Leaving here is harmless to the scratch, as
    // nothing has been put in the vertex map yet.
    if (!std::isfinite(lo[0])) return std::nullopt;
    SurfaceChunkData chunk;
    chunk.run = k;
    for (int a = 0; a < 3; ++a) {
        chunk.min[a] = lo[a];
        chunk.max[a] = hi[a];
        chunk.centre[a] = (lo[a] + hi[a]) / 2.0;
    }
    // One flag per chunk vertex: whether it is already the first corner of some triangle. A
    // triangle's first corner carries that face's normal, so no two triangles may share one. This
    // lets faces share positions while each keeps its own flat normal.
    std::vector<bool>& claimed = scratch.claimed;
    claimed.clear();
    for (std::uint32_t face : run) {
        if (!usable(face)) continue;
        const auto& f = faces[face];
        const model::Vec3 p = vertices[f[0]], q = vertices[f[1]], s = vertices[f[2]];
        DVec3 n = cross(DVec3{q.x - p.x, q.y - p.y, q.z - p.z}, DVec3{s.x - p.x, s.y - p.y, s.z - p.z});
        // A face of no area yields no direction and keeps a zero normal; its triangle is still
        // added to the chunk.
        n = try_normalize(n).value_or(DVec3{});
        // Normals are turned to point upwards whatever the winding of the face, so surfaces with
        // mixed winding get consistent normals. The index order is not changed by this.
        if (n.z < 0) n = -n;
        const Vec3 normal = to_f32(n.x, n.y, n.z);
        std::uint32_t corner[3];
        for (int c = 0; c < 3; ++c) {
            const auto [entry, known] = scratch.local.find_or_add(f[c]);
            // A vertex first met in this run is stored relative to the chunk centre. With a centre
            // of 500,005, an x of 500,000.01 is kept as -4.99, which a float holds well;
            // upload_chunk supplies the centre again as the chunk offset.
            if (!known) {
                const auto& v = vertices[f[c]];
                *entry = static_cast<std::uint32_t>(chunk.vertices.size());
                chunk.vertices.push_back(
                    {to_f32(v.x - chunk.centre[0], v.y - chunk.centre[1], v.z - chunk.centre[2]), normal});
                claimed.push_back(false);
            }
            corner[c] = *entry;
        }
        std::array<std::uint32_t, 3> tri;
        // Looks for a corner that is not yet claimed and rotates it to the front; rotating keeps
        // the winding. For a quad cut into {0,1,2} and {0,2,3}, the first face claims 0, so the
        // second is written as {2,3,0} and the chunk stays at four vertices.
        if (!claimed[corner[0]]) {
            tri = {corner[0], corner[1], corner[2]};
        } else if (!claimed[corner[1]]) {
            tri = {corner[1], corner[2], corner[0]};
        } else if (!claimed[corner[2]]) {
            tri = {corner[2], corner[0], corner[1]};
        } else {
            // Every corner already carries another face's normal, so the first is duplicated. This
            // happens only for a face that added no new vertex, so a chunk never has more than
            // three vertices per triangle.
            const auto copy = static_cast<std::uint32_t>(chunk.vertices.size());
            chunk.vertices.push_back({chunk.vertices[corner[0]].position, normal});
            claimed.push_back(false);
            tri = {copy, corner[1], corner[2]};
        }
        // Overwrites the normal the vertex received from the face that first added it. That one
        // did not matter, as the vertex was nobody's first corner until now.
        chunk.vertices[tri[0]].normal = normal;
        claimed[tri[0]] = true;
        chunk.indices.insert(chunk.indices.end(), tri.begin(), tri.end());
    }
    // Required before the thread's next run: a vertex left in the map would return an index into
    // this chunk's vertex list.
    scratch.local.clear();
    // The box can be finite while no face was usable, when each face had at least one corner out
    // of range.
    if (chunk.vertices.empty() || chunk.indices.empty()) return std::nullopt;
    return chunk;
}

}  // namespace

// A large surface arrives on the interface thread, which draws nothing until its chunks are cut, so the runs
// are cut on all threads; each run depends on its own faces alone, so the chunks are the same in any order.
namespace {

// The faces in order: `order`, or all of them when it is empty (then `identity` holds them).
std::span<const std::uint32_t> face_order(const TriangulationMesh& mesh, std::span<const std::uint32_t> order,
                                          std::vector<std::uint32_t>& identity) {
    // The returned span may point into `identity`, so the caller must keep that vector alive and
    // unchanged for as long as it uses the order.
    if (!order.empty()) return order;
    const std::uint64_t face_count = mesh.faces().size();
    identity.resize(face_count);
    for (std::uint32_t i = 0; i < face_count; ++i) identity[i] = i;
    return identity;
}

}  // namespace

// Rounds up, so the last run may be short: 250,000 faces at 100,000 per run give 3 runs, the last
// of 50,000. This counts runs, not chunks, since a run without usable faces yields none.
std::size_t surface_run_count(const TriangulationMesh& mesh, std::span<const std::uint32_t> order, std::uint32_t limit) {
    const std::size_t n = order.empty() ? mesh.faces().size() : order.size();
    limit = std::max<std::uint32_t>(limit, 1);
    return (n + limit - 1) / limit;
}

std::vector<SurfaceChunkData> build_surface_chunks(const TriangulationMesh& mesh, std::span<const std::uint32_t> order,
                                                   std::uint32_t limit) {
    return build_surface_chunks(mesh, order, limit, 0, surface_run_count(mesh, order, limit));
}

// Cuts the runs from first_run up to but not including end_run. Run k always covers the faces from
// k * limit on, whichever batch it is asked for in, so batches cut with the same order and limit
// add up to the same chunks as one full cut.
std::vector<SurfaceChunkData> build_surface_chunks(const TriangulationMesh& mesh, std::span<const std::uint32_t> order,
                                                   std::uint32_t limit, std::size_t first_run, std::size_t end_run) {
    std::vector<std::uint32_t> identity;
    order = face_order(mesh, order, identity);
    limit = std::max<std::uint32_t>(limit, 1);
    end_run = std::min(end_run, (order.size() + limit - 1) / limit);
    if (first_run >= end_run) return {};

    // Each run has its own slot, so threads write without locking and the result comes out in run
    // order. Runs without a usable face stay empty and are left out at the end.
    std::vector<std::optional<SurfaceChunkData>> cut(end_run - first_run);
    // A surface smaller than the limit gets a table sized for its own faces and not for a full
    // run.
    const auto longest = static_cast<std::uint32_t>(std::min<std::size_t>(limit, order.size()));
    // Made when a thread first needs it and then reused, so the cost of allocating the table is
    // paid once per thread instead of once per run.
    tbb::enumerable_thread_specific<RunScratch> scratch([longest] { return RunScratch(longest); });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(first_run, end_run, 1), [&](const tbb::blocked_range<std::size_t>& r) {
        RunScratch& mine = scratch.local();
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
            const std::size_t start = k * limit;
            cut[k - first_run] = cut_run(mesh, order.subspan(start, std::min<std::size_t>(limit, order.size() - start)),
                                         static_cast<std::uint32_t>(k), mine);
        }
    });
    std::vector<SurfaceChunkData> out;
    for (auto& chunk : cut)
        if (chunk) out.push_back(std::move(*chunk));
    return out;
}

// The edge list of a large surface is millions of segments: each thread converts its own stretch of edges,
// writing each to the place its rank among the usable edges gives it, so the chunks come out in edge order.
EdgeInstances build_edge_instances(std::span<const std::array<std::uint32_t, 2>> edges,
                                   std::span<const model::Vec3> vertices, const DVec3& origin,
                                   std::uint64_t chunk_size) {
    EdgeInstances out;
    chunk_size = std::max<std::uint64_t>(chunk_size, 1);
    constexpr std::size_t stretch = 65536;
    const std::size_t stretches = (edges.size() + stretch - 1) / stretch;
    // An edge is dropped as a whole if either end is past the vertex list; the number dropped is
    // returned in `skipped`.
    auto usable = [&](const std::array<std::uint32_t, 2>& e) { return e[0] < vertices.size() && e[1] < vertices.size(); };

    // Usable edges before each stretch.
    std::vector<std::uint64_t> before(stretches + 1, 0);
    tbb::parallel_for(std::size_t{0}, stretches, [&](std::size_t s) {
        const auto part = edges.subspan(s * stretch, std::min(stretch, edges.size() - s * stretch));
        // The count goes one place further on, so that the running sum below turns before[s] into
        // the number of usable edges ahead of stretch s. If two stretches keep 65,000 and 60,000
        // edges, `before` ends as 0, 65,000 and 125,000.
        before[s + 1] = static_cast<std::uint64_t>(std::count_if(part.begin(), part.end(), usable));
    });
    for (std::size_t s = 0; s < stretches; ++s) before[s + 1] += before[s];
    const std::uint64_t kept = before[stretches];
    out.skipped = edges.size() - kept;
    if (kept == 0) return out;

    out.chunks.resize((kept + chunk_size - 1) / chunk_size);
    // The chunks must have their full size before the filling pass, which writes by index from
    // several threads. All are chunk_size long except perhaps the last, which takes the remainder.
    tbb::parallel_for(std::size_t{0}, out.chunks.size(), [&](std::size_t c) {
        resize_with_huge_pages(out.chunks[c], static_cast<std::size_t>(std::min(chunk_size, kept - c * chunk_size)));
    });
    tbb::parallel_for(std::size_t{0}, stretches, [&](std::size_t s) {
        // Counting on from the stretch's own start gives each usable edge a rank of its own. Two
        // threads may write to the same chunk, but never to the same element.
        std::uint64_t rank = before[s];
        const std::size_t end = std::min(edges.size(), (s + 1) * stretch);
        for (std::size_t i = s * stretch; i < end; ++i) {
            const auto& e = edges[i];
            if (!usable(e)) continue;
            const auto& a = vertices[e[0]];
            const auto& b = vertices[e[1]];
            // With a chunk size of 1,000, rank 2,500 lands in chunk 2 at place 500. Positions are
            // relative to the scene origin, unlike surface vertices, which are relative to their
            // chunk's centre.
            out.chunks[rank / chunk_size][rank % chunk_size] = {to_f32(a.x - origin.x, a.y - origin.y, a.z - origin.z),
                                                                to_f32(b.x - origin.x, b.y - origin.y, b.z - origin.z)};
            ++rank;
        }
    });
    return out;
}

// Works out how a surface should look in this frame; refresh_entry compares the result with what
// the GPU holds. Highlighting changes the surface colour and selection the edge colour, so both
// can show at once.
TriangulationStyle triangulation_style(const LoadedTriangulation& t, const scene::SceneItemSets& items,
                                       const std::unordered_set<std::uint64_t>& drapeable_rasters,
                                       float pixels_per_point, bool wireframes) {
    const model::ItemKey key = model::item_key(t.id);
    TriangulationStyle s;
    // Draped only if the raster it names is among those that can be draped now; otherwise it falls
    // back to its plain colour.
    s.draped = t.raster_texture_id && drapeable_rasters.contains(t.raster_texture_id->value);
    const bool selected = scene::set_contains(items.selected, key);
    s.surface_color = scene::set_contains(items.highlighted, key) ? kHighlightColor : t.color;
    s.edge_color = selected ? kSelectionColor : t.line_color;
    // Fading scales the alpha of whichever colour was chosen above. An opaque surface goes from 1
    // to 0.3, which also moves it from the opaque pass to the translucent one.
    if (scene::set_contains(items.faded, key)) {
        s.surface_color[3] *= 0.3f;
        s.edge_color[3] *= 0.3f;
    }
    // A selected surface shows its edges even with wireframes off. The width is in pixels and at
    // least 1: at 2 pixels per point a weight of 1.5 gives 3, while at 1 pixel per point a weight
    // of 0.25 is raised to 1.
    if (selected || wireframes) s.edge_width = std::max(pixels_per_point * t.line_weight.value_or(1.0f), 1.0f);
    return s;
}

std::optional<EdgeChunk> create_edge_chunk_buffer(SceneRenderer& r, std::span<const EdgeInput> instances) {
    if (instances.empty()) return std::nullopt;
    const std::uint64_t bytes = instances.size() * sizeof(EdgeInput);
    const std::uint64_t limit = r.device.limits().max_buffer_size;
    // Checked here so that an oversized request is logged with its numbers and never reaches the
    // device.
    if (bytes > limit) {
        r.log.user(kLevelError, kGpuCacheTarget,
                   fmt::format("Triangulation edge chunk rejected before GPU allocation: instances={} bytes, "
                               "limit={} bytes",
                               bytes, limit));
        return std::nullopt;
    }
    auto buffer = data_buffer(r, "Cached Triangulation Edge Instances", gpu::BufferUsage::Vertex, instances);
    if (!buffer) return std::nullopt;
    return EdgeChunk{std::move(buffer), static_cast<std::uint32_t>(instances.size())};
}

// Rebuilds the whole edge list from the current mesh and scene origin. A chunk whose buffer cannot
// be made is left out and the others are still drawn.
void sync_triangulation_edge_instances(SceneRenderer& r, std::vector<EdgeChunk>& edges, const LoadedTriangulation& t) {
    edges.clear();
    if (!t.mesh) return;
    const auto built = build_edge_instances(t.edges, t.mesh->vertices(), r.camera.scene_origin,
                                            edge_chunk_size(r.device.limits().max_buffer_size));
    const std::string object = fmt::format("Triangulation '{}' edges", t.name);
    // Sync can come back here for the same surface, so the message is logged only when
    // `repeated_errors` says it is the first; a build with nothing skipped reports success under
    // the same key.
    if (built.skipped > 0) {
        if (r.repeated_errors.first(object, "edge index past the vertices"))
            r.log.user(kLevelError, kGpuCacheTarget,
                       fmt::format("Triangulation '{}': {} edges name a vertex past its {} vertices and are not drawn",
                                   t.name, built.skipped, t.mesh->vertices().size()));
    } else {
        r.repeated_errors.succeeded(object);
    }
    for (const auto& chunk : built.chunks)
        if (auto made = create_edge_chunk_buffer(r, chunk)) edges.push_back(std::move(*made));
}

namespace {

// A new entry with its styles and no chunks yet; none for a surface that cannot be chunked.
std::optional<TriangulationGpuEntry> start_entry(SceneRenderer& r, const LoadedTriangulation& t,
                                                 const TriangulationStyle& style) {
    const TriangulationMesh& mesh = *t.mesh;
    const std::uint64_t v = mesh.vertices().size();
    if (mesh.faces().empty() || v == 0) return std::nullopt;
    if (v > 0xFFFF'FFFFull) {
        r.log.user(kLevelError, kGpuCacheTarget,
                   fmt::format("Triangulation '{}' has {} vertices (> u32::MAX); cannot chunk for GPU", t.name, v));
        return std::nullopt;
    }
    const DVec3 origin = r.camera.scene_origin;
    TriangulationGpuEntry entry;
    // Held weakly: sync_triangulation_gpu_cache calls lock() on it to see whether the entry still
    // matches, so the cache does not keep a closed surface in memory.
    entry.mesh = t.mesh;
    entry.origin = {origin.x, origin.y, origin.z};
    std::span<const std::uint32_t> order;
    if (t.vertex_order) order = *t.vertex_order;
    entry.run_count = static_cast<std::uint32_t>(
        surface_run_count(mesh, order, chunk_triangle_limit(r.device.limits().max_buffer_size)));

    entry.raster_binding = style.draped ? t.raster_texture_id : std::nullopt;
    entry.surface_color = style.surface_color;
    entry.raster_opacity = t.raster_opacity;
    entry.surface_style =
        uniform_buffer(r, "Surface Style Uniform", surface_style_of(style.surface_color, style.draped, t.raster_opacity), true);
    entry.surface_style_bind_group =
        uniform_group(r, "Surface Style Bind Group", r.layouts.surface_style, entry.surface_style);
    // Edge instances are built only once they are to be drawn; for other surfaces refresh_entry
    // builds them when edges are first switched on.
    if (style.edge_width > 0.0f) sync_triangulation_edge_instances(r, entry.edges, t);
    entry.edge_color = style.edge_color;
    entry.edge_width = style.edge_width;
    entry.edge_style = uniform_buffer(r, "Edge Style Uniform", edge_style_of(style.edge_color, style.edge_width), true);
    entry.edge_style_bind_group = uniform_group(r, "Edge Style Bind Group", r.layouts.edge_style, entry.edge_style);
    // These two tests also cover the uniform buffers, as an empty buffer leads to an empty group.
    // Without an entry, the next sync starts the surface afresh.
    if (!entry.surface_style_bind_group || !entry.edge_style_bind_group) return std::nullopt;
    return entry;
}

// Uploads one cut chunk into the entry's chunks; a chunk past the device's buffer limit is refused and logged.
void upload_chunk(SceneRenderer& r, TriangulationGpuEntry& entry, const SurfaceChunkData& c) {
    const std::uint64_t max_buffer = r.device.limits().max_buffer_size;
    const DVec3 origin = r.camera.scene_origin;
    const std::uint64_t vertex_bytes = c.vertices.size() * sizeof(SurfaceVertex);
    const std::uint64_t index_bytes = c.indices.size() * sizeof(std::uint32_t);
    if (vertex_bytes > max_buffer || index_bytes > max_buffer) {
        r.log.user(kLevelError, kGpuCacheTarget,
                   fmt::format("Triangulation GPU chunk rejected before allocation: vertices={} bytes, "
                               "indices={} bytes, limit={} bytes",
                               vertex_bytes, index_bytes, max_buffer));
        return;
    }
    SurfaceChunkGpu chunk;
    chunk.vertex_buffer = data_buffer(r, "Cached Triangulation Surface Vertices", gpu::BufferUsage::Vertex,
                                      std::span<const SurfaceVertex>(c.vertices));
    chunk.index_buffer = data_buffer(r, "Cached Triangulation Surface Indices", gpu::BufferUsage::Index,
                                     std::span<const std::uint32_t>(c.indices));
    // A chunk is added only when all its parts exist, so the draw code can use its buffers and
    // groups unchecked. If one part fails, just this chunk is missing.
    if (!chunk.vertex_buffer || !chunk.index_buffer) return;
    chunk.index_count = static_cast<std::uint32_t>(c.indices.size());
    SurfaceStyle debug;
    debug.color = chunk_debug_color(c.run);
    chunk.debug_style = uniform_buffer(r, "Chunk Debug Style Uniform", debug, false);
    chunk.debug_style_bind_group =
        uniform_group(r, "Chunk Debug Style Bind Group", r.layouts.surface_style, chunk.debug_style);
    SurfaceChunk offset;
    // Moves the centre-relative vertices into scene space. The subtraction is in doubles, so a
    // centre at 500,005 with an origin at 500,000 gives exactly 5.
    offset.offset = {static_cast<float>(c.centre[0] - origin.x), static_cast<float>(c.centre[1] - origin.y),
                     static_cast<float>(c.centre[2] - origin.z), 0.0f};
    chunk.offset = uniform_buffer(r, "Surface Chunk Offset Uniform", offset, false);
    chunk.offset_bind_group = uniform_group(r, "Surface Chunk Offset Bind Group", r.layouts.surface_chunk, chunk.offset);
    if (!chunk.debug_style_bind_group || !chunk.offset_bind_group) return;
    // The culling box is relative to the scene origin, the same space in which the surface's whole
    // box is tested when drawing.
    chunk.bounds_min = to_f32(c.min[0] - origin.x, c.min[1] - origin.y, c.min[2] - origin.z);
    chunk.bounds_max = to_f32(c.max[0] - origin.x, c.max[1] - origin.y, c.max[2] - origin.z);
    entry.chunks.push_back(std::move(chunk));
}

// Takes in a batch that has been cut. A batch whose cut was lost is asked for again.
void take_cut(TriangulationGpuEntry& entry) {
    if (!entry.cutting) return;
    std::optional<std::vector<SurfaceChunkData>> out;
    switch (entry.cutting->try_receive(out)) {
        case ReceiveStatus::Empty: return;
        case ReceiveStatus::Received:
            for (auto& c : *out) entry.cut.push_back(std::move(c));
            break;
        // ask_cut has already moved next_run past this batch, so it is set back to the batch's
        // first run. If runs 8 to 15 were lost, next_run returns from 16 to 8.
        case ReceiveStatus::Disconnected: entry.next_run = entry.cutting_first; break;
    }
    // Frees the entry for the next request; ask_cut does nothing while a batch is outstanding.
    entry.cutting.reset();
}

// Asks for the next batch of runs to be cut: on the renderer's worker, or at once without one.
void ask_cut(SceneRenderer& r, const LoadedTriangulation& t, TriangulationGpuEntry& entry, std::size_t batch) {
    // One batch per entry is in flight at a time, which keeps chunks arriving in run order.
    if (entry.cutting || entry.next_run >= entry.run_count) return;
    const std::uint32_t first = entry.next_run;
    const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::size_t>(entry.run_count, first + batch));
    auto [sender, receiver] = make_one_shot_channel<std::vector<SurfaceChunkData>>();
    // The job holds the surface and its order: the cut finishes even if the surface is closed meanwhile.
    auto job = [mesh = t.mesh, order = t.vertex_order, limit = chunk_triangle_limit(r.device.limits().max_buffer_size),
                first, end, sender = std::move(sender)]() mutable {
        std::span<const std::uint32_t> runs_of;
        if (order) runs_of = *order;
        sender.send(build_surface_chunks(*mesh, runs_of, limit, first, end));
    };
    entry.cutting = std::move(receiver);
    entry.cutting_first = first;
    // Moved on when the batch is asked for, not when it arrives; `cutting_first` remembers where
    // to go back to.
    entry.next_run = end;
    if (r.submit_job) (void)r.submit_job(std::move(job));
    else job();
    // Without a worker the job has just run here, so its chunks can be taken at once. With one
    // this usually finds nothing yet, and a later call collects them.
    take_cut(entry);
}

// Uploads the entry's cut chunks until the deadline (at least one), and keeps the next batch being cut. On a
// worker the next batch is cut while this one uploads; at once, a batch is cut only when none waits.
void continue_entry(SceneRenderer& r, const LoadedTriangulation& t, TriangulationGpuEntry& entry,
                    std::chrono::steady_clock::time_point deadline, std::size_t runs_per_batch) {
    // With runs_per_batch at 0, a batch is one run per thread that the current task arena may use,
    // so one cut can keep them all busy.
    const std::size_t batch =
        runs_per_batch != 0 ? runs_per_batch
                            : std::max<std::size_t>(1, static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()));
    const bool background = static_cast<bool>(r.submit_job);
    auto refill = [&] {
        take_cut(entry);
        // With a worker, a new batch is asked for while fewer than one batch waits. At most 2 *
        // batch - 1 cut chunks are thus held at once, 15 for batches of 8.
        if (background ? entry.cut.size() < batch : entry.cut.empty()) ask_cut(r, t, entry, batch);
    };
    refill();
    while (!entry.cut.empty()) {
        // The chunk leaves the queue whether or not its upload worked, so one that is refused
        // cannot hold up those behind it.
        upload_chunk(r, entry, entry.cut.front());
        entry.cut.pop_front();
        // Tested after the upload, so a call that has a cut chunk makes progress even when the
        // deadline has already passed.
        if (std::chrono::steady_clock::now() >= deadline) break;
        refill();
    }
    // Leaving at the deadline skips the refill in the loop, so the worker is given its next batch
    // here and can cut it between frames. Without a worker this would cut on the calling thread
    // after its time was up.
    if (background) refill();
    if (entry.complete() && entry.chunks.size() > 1)
        r.log.user(kLevelInfo, kGpuCacheTarget,
                   fmt::format("Triangulation '{}' uploaded in {} spatial chunks ({} faces)", t.name,
                               entry.chunks.size(), t.mesh->faces().size()));
}

// Brings an existing entry's uniforms up to date without touching its geometry. The surface style
// is one buffer shared by the chunks, so this also works while chunks are still landing.
void refresh_entry(SceneRenderer& r, TriangulationGpuEntry& e, const LoadedTriangulation& t,
                   const TriangulationStyle& style) {
    const std::optional<model::RasterTextureId> binding = style.draped ? t.raster_texture_id : std::nullopt;
    const bool surface_stale = differs(style.surface_color, e.surface_color) || binding != e.raster_binding ||
                               differs(t.raster_opacity, e.raster_opacity);
    const bool edge_stale = differs(style.edge_color, e.edge_color) || differs(style.edge_width, e.edge_width);
    const bool toggled = (style.edge_width == 0.0f) != (e.edge_width == 0.0f);
    if (!surface_stale && !edge_stale && !toggled) return;
    if (surface_stale) {
        if (auto w = r.queue.write_buffer_value(e.surface_style, 0,
                                                surface_style_of(style.surface_color, style.draped, t.raster_opacity));
            !w)
            on_gpu_error(r.log, w.error());
        e.surface_color = style.surface_color;
        e.raster_binding = binding;
        e.raster_opacity = t.raster_opacity;
    }
    // The edge list is built when edges are first needed and kept when the width goes back to
    // zero, so selecting the surface a second time only writes the style.
    if (toggled && style.edge_width > 0.0f && e.edges.empty()) sync_triangulation_edge_instances(r, e.edges, t);
    if (toggled || edge_stale) {
        if (auto w = r.queue.write_buffer_value(e.edge_style, 0, edge_style_of(style.edge_color, style.edge_width)); !w)
            on_gpu_error(r.log, w.error());
        e.edge_color = style.edge_color;
        e.edge_width = style.edge_width;
    }
}

}  // namespace

// Run this with the frame's inputs before drawing. It returns true while an entry still has chunks
// to land, which tells the caller that another call is needed to finish.
bool sync_triangulation_gpu_cache(SceneRenderer& r, const FrameInputs& inputs,
                                  const std::unordered_set<std::uint64_t>& drapeable_rasters) {
    auto& cache = scene_caches(r).triangulations;
    // Prune what is no longer loaded, and what was built from a surface since replaced under the same id.
    std::unordered_map<std::uint64_t, const TriangulationMesh*> loaded;
    for (const auto& t : inputs.triangulations)
        if (cached(t)) loaded.emplace(t.id.value, t.mesh.get());
    std::erase_if(cache, [&](const auto& item) {
        const auto it = loaded.find(item.first);
        if (it == loaded.end()) return true;
        // An expired mesh locks to null, which never equals a loaded one. Comparing stored
        // addresses would not do, since a new mesh may be allocated where a freed one was.
        const auto built_from = item.second.mesh.lock();
        const DVec3 o = r.camera.scene_origin;
        // Chunk offsets, culling boxes and edge positions are all relative to the scene origin, so
        // once it moves the entry has to be built again.
        return built_from.get() != it->second || item.second.origin != std::array{o.x, o.y, o.z};
    });

    const SurfaceLanding landing = scene_caches(r).surface_landing;
    // One deadline is shared by all surfaces of this call, not one for each.
    const auto deadline = std::chrono::steady_clock::now() + landing.budget;
    bool worked = false;
    for (const auto& t : inputs.triangulations) {
        if (!cached(t)) continue;
        const TriangulationStyle style = triangulation_style(t, inputs.items, drapeable_rasters, r.pixels_per_point,
                                                             inputs.settings.show_wireframes);
        auto it = cache.find(t.id.value);
        if (it != cache.end()) {
            refresh_entry(r, it->second, t, style);
        } else if (auto started = start_entry(r, t, style)) {
            it = cache.emplace(t.id.value, std::move(*started)).first;
        }
        // Either the surface could not be started or it has fully landed; styles were already
        // refreshed above, so those stay current regardless of the budget.
        if (it == cache.end() || it->second.complete()) continue;
        // Past the frame's budget, surfaces still to land wait for the next frame.
        if (worked && std::chrono::steady_clock::now() >= deadline) continue;
        // The first unfinished surface gets its turn even with no budget left. With a zero budget
        // and no worker, a surface of 30 runs lands one chunk per call and needs about 30 calls.
        continue_entry(r, t, it->second, deadline, landing.runs_per_batch);
        worked = true;
        // A surface of which no chunk could be made is tried again in a later frame.
        if (it->second.complete() && it->second.chunks.empty()) {
            cache.erase(it);
            continue;
        }
    }
    for (const auto& [id, e] : cache)
        if (!e.complete()) return true;
    return false;
}

namespace {

void draw_one_surface(const SceneRenderer& r, gpu::RenderPassEncoder& pass, const FrameInputs& inputs,
                      const LoadedTriangulation& t, const TriangulationGpuEntry& e, const FrustumPlanes& planes,
                      ChunkStatistics& statistics) {
    // Counted before culling, so the total takes in surfaces that are then rejected as a whole,
    // while `drawn` counts only chunks that reach the GPU.
    statistics.total += static_cast<std::uint32_t>(e.chunks.size());
    const auto& b = t.mesh->bounds();
    const DVec3 o = r.camera.scene_origin;
    // Testing the whole mesh first spares the walk through the chunks for a surface that is out of
    // view.
    if (!aabb_in_frustum(planes, to_f32(b.min.x - o.x, b.min.y - o.y, b.min.z - o.z),
                         to_f32(b.max.x - o.x, b.max.y - o.y, b.max.z - o.z)))
        return;
    const bool debug = inputs.settings.debug_chunk_coloring;
    // Group 1 holds the style. Normally one group serves the whole surface and is bound once; with
    // debug colouring each chunk binds its own in the loop below.
    if (!debug) pass.set_bind_group(1, e.surface_style_bind_group);
    pass.set_bind_group(3, raster_bind_group_for(r, e.raster_binding));
    for (const auto& chunk : e.chunks) {
        if (!aabb_in_frustum(planes, chunk.bounds_min, chunk.bounds_max)) continue;
        if (debug) pass.set_bind_group(1, chunk.debug_style_bind_group);
        pass.set_bind_group(2, chunk.offset_bind_group);
        pass.set_vertex_buffer(0, chunk.vertex_buffer);
        pass.set_index_buffer(chunk.index_buffer, gpu::IndexFormat::Uint32);
        pass.draw_indexed(chunk.index_count, 1, 0, 0, 0);
        ++statistics.drawn;
    }
}

}  // namespace

// Called once for each of the two passes. The camera group is bound here and the remaining groups
// by draw_one_surface.
void draw_triangulation_surfaces(const SceneRenderer& r, gpu::RenderPassEncoder& pass, const FrameInputs& inputs,
                                 bool translucent, ChunkStatistics& statistics) {
    const auto& caches = scene_caches(r);
    const auto& cache = caches.triangulations;
    if (cache.empty() || !caches.fallback_raster) return;
    const FrustumPlanes planes = frustum_planes(r.camera_uniform.view_proj);
    std::vector<std::pair<const LoadedTriangulation*, const TriangulationGpuEntry*>> drawn;
    for (const auto& t : inputs.triangulations) {
        if (!shown(t, inputs)) continue;
        const auto it = cache.find(t.id.value);
        if (it == cache.end()) continue;
        // Uses the colour held in the entry, which already includes highlighting and fading, so
        // the pass matches what the GPU will draw. A surface belongs to exactly one of the two
        // passes; a NaN alpha fails the comparison and goes to the translucent one.
        if ((it->second.surface_color[3] >= kOpaqueSurfaceAlpha) == translucent) continue;
        drawn.emplace_back(&t, &it->second);
    }
    if (drawn.empty()) return;
    if (translucent) {
        // Back to front along the view: the farthest mesh centre first.
        const DVec3 eye = r.camera.eye;
        const DVec3 dir = view_direction(r.camera.eye, r.camera.target, r.camera.yaw, r.camera.pitch);
        // Distance along the view direction, not from the eye, so surfaces level with each other
        // across the view count as equally far.
        auto depth = [&](const LoadedTriangulation* t) {
            const auto& b = t->mesh->bounds();
            const DVec3 c{(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2};
            return dot(c - eye, dir);
        };
        // Greater depth comes first: 120 is drawn before 40. strong_order also ranks NaN, which
        // keeps the comparison valid for sorting, and the stable sort leaves equal depths in input
        // order so they do not swap between frames.
        std::stable_sort(drawn.begin(), drawn.end(), [&](const auto& a, const auto& b) {
            return std::strong_order(depth(a.first), depth(b.first)) > 0;
        });
    }
    pass.set_pipeline(r.pipelines[translucent ? PipelineRole::TransparentTriangulationSurface
                                              : PipelineRole::OpaqueTriangulationSurface]);
    pass.set_bind_group(0, r.camera_bind_group);
    for (const auto& [t, e] : drawn) draw_one_surface(r, pass, inputs, *t, *e, planes, statistics);
}

// Binds only the style group and the instance buffers, so the pipeline and whatever other groups
// it reads must already be set on the pass.
void draw_triangulation_edges(const SceneRenderer& r, gpu::RenderPassEncoder& pass, const FrameInputs& inputs) {
    const auto& cache = scene_caches(r).triangulations;
    if (cache.empty()) return;
    for (const auto& t : inputs.triangulations) {
        if (!shown(t, inputs)) continue;
        const auto it = cache.find(t.id.value);
        // The width is tested as well as the list, because a surface that is no longer selected
        // keeps its edge buffers.
        if (it == cache.end() || it->second.edge_width <= 0.0f || it->second.edges.empty()) continue;
        pass.set_bind_group(1, it->second.edge_style_bind_group);
        for (const auto& chunk : it->second.edges) {
            pass.set_vertex_buffer(0, chunk.instances);
            // Instanced: the same kEdgeVertices vertices are run once per edge segment, and the
            // buffer supplies the two ends of each.
            pass.draw(kEdgeVertices, chunk.instance_count);
        }
    }
}

}  // namespace vantric::rendering::graphics

namespace vantric::rendering::graphics {

// Makes the caches on first use, so callers that may write never meet a renderer without them. The
// reference is good for as long as the renderer keeps the same caches.
SceneCaches& scene_caches(SceneRenderer& r) {
    if (!r.caches) r.caches = std::make_shared<SceneCaches>();
    return *r.caches;
}

const SceneCaches& scene_caches(const SceneRenderer& r) {
    // The renderer's start-up always makes them; a renderer without them has nothing cached.
    static const SceneCaches empty;
    return r.caches ? *r.caches : empty;
}

}  // namespace vantric::rendering::graphics
