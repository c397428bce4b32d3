/*
 * Turns raw vertex and face lists into an immutable mesh, and derives two lists from faces: the
 * unique undirected edges and a face order that keeps plan neighbours close together. The builder
 * checks counts, coordinates and corner numbers before it makes the mesh, and the Morton functions
 * rely on those checks when they index vertices without testing. The edge function takes a bare
 * face list instead and chooses between two methods by how widely the corner numbers are spread.
 * Parallel passes write to separate slots or through atomic counters, so no locks are needed.
 */
#include "model/triangulation/triangulation_mesh.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include <fmt/core.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include "model/morton.h"

namespace vantric::model::triangulation {

// The mesh's constructor is private and this class is its friend, which lets the free builder
// function reach it. Nothing is checked here, so callers must pass validated lists and matching
// bounds.
class TriangulationMeshBuilderAccess {
public:
    static TriangulationMesh make(std::vector<Vec3> vertices, std::vector<Face> faces, Box3 bounds) {
        return TriangulationMesh(std::move(vertices), std::move(faces), bounds);
    }
};

namespace {

// Corners are 32-bit, so lists must stay below 2^32 entries for every position to have a number.
constexpr std::uint64_t index_range = std::uint64_t{1} << 32;

bool has_non_finite(const Vec3& v) { return !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z); }

// Maps a centroid to the full 32-bit range along one axis: centroid 25 with min 0 and extent 100
// gives 0.25 * 4294967295, cut to 1073741823. Both ends are clamped before the cast, because
// converting an out-of-range double to an integer is undefined.
std::uint32_t quantise(double centroid, double min, double extent) {
    double q = ((centroid - min) / extent) * 4294967295.0;
    if (!(q > 0.0)) return 0;  // also NaN
    if (q >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(q);
}

}  // namespace

Result<TriangulationMesh> build_triangulation_mesh(std::vector<Vec3> vertices, std::vector<Face> faces) {
    if (vertices.empty() || faces.empty())
        return fail("invalid raw counts: vertices={} faces={}", vertices.size(), faces.size());
    if (vertices.size() >= index_range) return fail("generated vertex count section overflow");
    if (faces.size() >= index_range) return fail("generated face count section overflow");
    if (std::any_of(vertices.begin(), vertices.end(), has_non_finite))
        return fail("vertex section contains non-finite coordinates");

    // Corners are unsigned, so the highest one alone decides validity; the lowest is gathered for
    // the error message.
    std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t highest = 0;
    for (const Face& face : faces)
        for (std::uint32_t corner : face) {
            lowest = std::min(lowest, corner);
            highest = std::max(highest, corner);
        }
    if (highest >= vertices.size())
        return fail("face indices are outside the vertex range: min={} max={} vertices={}", lowest, highest,
                    vertices.size());

    // Starts from a real vertex: a zero box would stretch the bounds of a distant surface to the
    // origin. This must finish before the vertices are moved away below.
    Box3 bounds{vertices[0], vertices[0]};
    for (const Vec3& v : vertices) include(bounds, v);
    return TriangulationMeshBuilderAccess::make(std::move(vertices), std::move(faces), bounds);
}

namespace {

// All edge keys sorted and made unique: for corner numbers spread far beyond the face count.
std::vector<std::array<std::uint32_t, 2>> sorted_unique_edges(const std::vector<Face>& faces) {
    std::vector<std::uint64_t> keys(faces.size() * 3);
    // The smaller corner takes the high 32 bits, so edges 7-3 and 3-7 share one key, and sorting
    // the keys orders edges by smaller corner, then larger.
    auto key = [](std::uint32_t a, std::uint32_t b) {
        if (a > b) std::swap(a, b);
        return (static_cast<std::uint64_t>(a) << 32) | b;
    };
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const Face& f = faces[i];
        keys[3 * i] = key(f[0], f[1]);
        keys[3 * i + 1] = key(f[1], f[2]);
        keys[3 * i + 2] = key(f[2], f[0]);
    }
    tbb::parallel_sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    std::vector<std::array<std::uint32_t, 2>> edges(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        edges[i] = {static_cast<std::uint32_t>(keys[i] >> 32), static_cast<std::uint32_t>(keys[i])};
    return edges;
}

}  // namespace

// The edges bucketed by their smaller corner, each bucket (a few edges) sorted and made unique on its own:
// two passes over the faces and no sort of the whole list, with the same answer as sorting every key. Both
// passes run on many threads with atomic counters: the order in which a bucket fills does not matter, as
// each bucket is sorted afterwards.
std::vector<std::array<std::uint32_t, 2>> triangulation_unique_edges(const std::vector<Face>& faces) {
    if (faces.empty()) return {};
    const std::uint32_t highest = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, faces.size(), 16384), std::uint32_t{0},
        [&](const auto& range, std::uint32_t h) {
            for (std::size_t i = range.begin(); i < range.end(); ++i) h = std::max({h, faces[i][0], faces[i][1], faces[i][2]});
            return h;
        },
        [](std::uint32_t a, std::uint32_t b) { return std::max(a, b); });
    // The bucket method needs array slots for every number up to the highest corner, used or not.
    // With 1000 faces, a highest corner of 4003 still takes the buckets (4003 / 4 = 1000), while
    // 4004 goes to the sort.
    if (highest / 4 > faces.size()) return sorted_unique_edges(faces);
    // Widened before adding, as a highest corner of 4294967295 would wrap to 0 buckets in 32 bits.
    const std::size_t buckets = std::size_t{highest} + 1;
    // Calls the visitor from several threads at once, three times per face, so whatever it writes
    // must be atomic.
    const auto each_edge = [&](auto&& visit) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size(), 16384), [&](const auto& range) {
            for (std::size_t i = range.begin(); i < range.end(); ++i)
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t a = faces[i][k], b = faces[i][(k + 1) % 3];
                    visit(std::min(a, b), std::max(a, b));
                }
        });
    };
    // Counts go one slot up, so that the running sum leaves each bucket's first position in its
    // own slot: two edges in bucket 0 and one in bucket 1 give 0, 2, 1 and then 0, 2, 3. Relaxed
    // order is enough, since parallel_for returns only after all counting is done.
    std::vector<std::size_t> start(buckets + 1, 0);
    each_edge([&](std::uint32_t low, std::uint32_t) {
        std::atomic_ref<std::size_t>(start[std::size_t{low} + 1]).fetch_add(1, std::memory_order_relaxed);
    });
    for (std::size_t v = 0; v < buckets; ++v) start[v + 1] += start[v];
    // Every slot is written once by the pass below: filling it first would only touch its pages here.
    const auto larger_storage = std::make_unique_for_overwrite<std::uint32_t[]>(3 * faces.size());
    std::uint32_t* const larger = larger_storage.get();
    {
        // The fill advances a copy of the positions, because the original starts are still needed
        // as bucket limits when sorting and copying.
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        each_edge([&](std::uint32_t low, std::uint32_t high) {
            larger[std::atomic_ref<std::size_t>(next[low]).fetch_add(1, std::memory_order_relaxed)] = high;
        });
    }
    // Each bucket writes its own slot, one up as before. A bucket holding 9, 5, 9 becomes 5, 9
    // with a count of 2; the leftover entry stays behind in the storage and the copy below skips
    // it.
    std::vector<std::size_t> kept(buckets + 1, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, buckets, 8192), [&](const auto& range) {
        for (std::size_t v = range.begin(); v < range.end(); ++v) {
            std::uint32_t* const first = larger + start[v];
            std::uint32_t* const last = larger + start[v + 1];
            std::sort(first, last);
            kept[v + 1] = static_cast<std::size_t>(std::unique(first, last) - first);
        }
    });
    for (std::size_t v = 0; v < buckets; ++v) kept[v + 1] += kept[v];
    // After the running sum, the last slot is the total and each bucket knows its output position,
    // so threads copy without overlap. Buckets in ascending order with sorted contents make the
    // whole list ascending.
    std::vector<std::array<std::uint32_t, 2>> edges(kept[buckets]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, buckets, 8192), [&](const auto& range) {
        for (std::size_t v = range.begin(); v < range.end(); ++v)
            for (std::size_t j = 0; j < kept[v + 1] - kept[v]; ++j)
                edges[kept[v] + j] = {static_cast<std::uint32_t>(v), larger[start[v] + j]};
    });
    return edges;
}

// The face number is not checked and must lie below the mesh's face count.
std::pair<std::uint64_t, std::uint32_t> face_centroid_morton_key(const TriangulationMesh& mesh, std::uint32_t face) {
    const Box3& b = mesh.bounds();
    // The floor keeps a surface with no extent on an axis, such as a vertical wall, from dividing
    // by zero.
    const double ex = std::max(b.max.x - b.min.x, 1e-9);
    const double ey = std::max(b.max.y - b.min.y, 1e-9);
    const Face& f = mesh.faces()[face];
    const Vec3& p0 = mesh.vertices()[f[0]];
    const Vec3& p1 = mesh.vertices()[f[1]];
    const Vec3& p2 = mesh.vertices()[f[2]];
    const double cx = (((0.0 + p0.x) + p1.x) + p2.x) / 3.0;
    const double cy = (((0.0 + p0.y) + p1.y) + p2.y) / 3.0;
    const std::uint64_t code = morton_code_2d(quantise(cx, b.min.x, ex), quantise(cy, b.min.y, ey));
    return {code, face};
}

std::vector<std::uint32_t> face_order_by_morton_key(const TriangulationMesh& mesh) {
    const std::size_t count = mesh.faces().size();
    // The keys are left unfilled until the threads write them, and the order is copied out on many threads:
    // a fresh array filled first takes its page faults on one thread alone.
    struct KeyedFace {
        std::uint64_t key;
        std::uint32_t face;
    };
    const auto keyed_storage = std::make_unique_for_overwrite<KeyedFace[]>(count);
    KeyedFace* const keyed = keyed_storage.get();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            // The cast loses nothing, as the builder refuses meshes of 2^32 faces or more.
            const auto [key, face] = face_centroid_morton_key(mesh, static_cast<std::uint32_t>(i));
            keyed[i] = {key, face};
        }
    });
    tbb::parallel_sort(keyed, keyed + count, [](const KeyedFace& a, const KeyedFace& b) { return a.key < b.key; });
    std::vector<std::uint32_t> order(count);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) order[i] = keyed[i].face;
    });
    return order;
}

}  // namespace vantric::model::triangulation
