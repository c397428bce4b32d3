#include "model/spatial/triangulation_index.h"

#include <algorithm>
#include <bit>
#include <compare>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

#include <emmintrin.h>

#include <fmt/core.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "common/error.h"
#include "common/huge_pages.h"
#include "model/diagnostics.h"
#include "model/spatial/index_walk.h"

namespace vantric::model::spatial {

namespace {

constexpr float inf_f = std::numeric_limits<float>::infinity();
constexpr std::uint32_t parallel_build_threshold = 4096;

// Key of an f32 in IEEE total order (negative NaN first, positive NaN last), as a signed integer.
std::int32_t total_order_key(float f) {
    auto bits = std::bit_cast<std::int32_t>(f);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// The neighbouring f32 values below and above (nextafter toward -inf and +inf), without a library call.
float step_down(float v) {
    if (v != v || v == -inf_f) return v;
    if (v == 0.0f) return -std::numeric_limits<float>::denorm_min();
    const auto bits = std::bit_cast<std::uint32_t>(v);
    return std::bit_cast<float>(v > 0.0f ? bits - 1 : bits + 1);
}
float step_up(float v) { return -step_down(-v); }

// NaN-ignoring minimum and maximum (the fmin and fmax rules), inlined.
float min_ignoring_nan(float a, float b) { return (b < a || a != a) ? b : a; }
float max_ignoring_nan(float a, float b) { return (b > a || a != a) ? b : a; }

struct FaceBox {
    std::array<float, 3> min;
    std::array<float, 3> max;
};

// A face's plan box from its f32 corners, widened outward by one step.
PlanBox plan_box(const std::array<float, 3>& c0, const std::array<float, 3>& c1, const std::array<float, 3>& c2) {
    return {step_down(std::min({c0[0], c1[0], c2[0]})), step_down(std::min({c0[1], c1[1], c2[1]})),
            step_up(std::max({c0[0], c1[0], c2[0]})), step_up(std::max({c0[1], c1[1], c2[1]}))};
}

// The step of a leaf's plan box on an axis in which its faces' boxes are kept, or 0 when the box has no
// extent there (or is not finite) and every face spans it.
double leaf_step(const IndexNode& leaf, int axis) {
    const double step = (double{leaf.max[axis]} - leaf.min[axis]) / 255.0;
    return step > 0.0 && step < std::numeric_limits<double>::infinity() ? step : 0.0;
}

// A face's extent [low, high] on an axis in steps of its leaf's box, rounded outward: step q stands for the
// leaf's minimum plus q steps, worked out in f64 as below, and step 255 for the leaf's maximum. A value
// outside the leaf's box (which the build never makes) or NaN takes the whole box.
std::pair<std::uint8_t, std::uint8_t> quantise(const IndexNode& leaf, int axis, float low, float high) {
    const double origin = leaf.min[axis], step = leaf_step(leaf, axis);
    const auto at = [&](int q) { return q == 255 ? double{leaf.max[axis]} : origin + q * step; };
    if (step == 0.0 || !(low >= at(0)) || !(high <= at(255))) return {0, 255};
    int lq = static_cast<int>(std::floor((low - origin) / step));
    int hq = static_cast<int>(std::ceil((high - origin) / step));
    lq = std::clamp(lq, 0, 255);
    hq = std::clamp(hq, 0, 255);
    while (lq > 0 && at(lq) > low) --lq;
    while (hq < 255 && at(hq) < high) ++hq;
    return {static_cast<std::uint8_t>(lq), static_cast<std::uint8_t>(hq)};
}

// Leaves of the tree over n faces: median splits make the shape depend on n alone. Returns the leaf
// counts of n and n + 1, which is all the recursion needs (halves of n and n + 1 are k and k + 1).
std::pair<std::uint64_t, std::uint64_t> leaf_counts(std::uint64_t n) {
    if (n < max_faces_per_leaf) return {1, 1};
    if (n == max_faces_per_leaf) return {1, 2};
    auto [a, b] = leaf_counts(n / 2);  // L(k), L(k + 1) with k = n / 2
    if (n % 2 == 0) return {2 * a, a + b};  // L(2k) = 2 L(k), L(2k + 1) = L(k) + L(k + 1)
    return {a + b, 2 * b};                  // L(2k + 1), L(2k + 2) = 2 L(k + 1)
}

std::uint64_t node_count(std::uint64_t faces) { return faces == 0 ? 0 : 2 * leaf_counts(faces).first - 1; }

// What the split needs of a face, kept together so that the selection moves contiguous records instead
// of chasing face indices through the centroid table. The centroid is kept as the keys of its coordinates
// (total_order_key), which the selection compares as they are; the key is its own inverse, so the spread
// takes the coordinates back from it.
struct BuildRecord {
    std::array<std::int32_t, 3> centroid_key;
    std::uint32_t face;
};
static_assert(sizeof(BuildRecord) == 16, "a record is read as one vector of four lanes");

class IndexBuilder {
public:
    IndexBuilder(std::span<const std::array<float, 3>> local, const std::vector<triangulation::Face>& faces,
                 std::span<BuildRecord> records, TriangulationIndex& index)
        : local_(local), faces_(faces), records_(records), index_(index) {}

    // Builds the subtree over records[start, start + count) into nodes from `position` on and returns its
    // box. The box of a node is the union of its faces' boxes, taken here as the union of its children's.
    FaceBox build(std::uint32_t start, std::uint32_t count, std::uint32_t position) {
        IndexNode& node = index_.nodes[position];
        if (count <= max_faces_per_leaf) {
            // The union of the faces' widened boxes is the widened box of all their corners.
            FaceBox box = empty_box();
            for (std::uint32_t i = start; i < start + count; ++i)
                for (std::uint32_t corner : faces_[records_[i].face])
                    for (int axis = 0; axis < 3; ++axis) {
                        box.min[axis] = min_ignoring_nan(box.min[axis], local_[corner][axis]);
                        box.max[axis] = max_ignoring_nan(box.max[axis], local_[corner][axis]);
                    }
            for (int axis = 0; axis < 3; ++axis) {
                box.min[axis] = step_down(box.min[axis]);
                box.max[axis] = step_up(box.max[axis]);
            }
            node = {box.min, box.max, start, count};
            for (std::uint32_t i = start; i < start + count; ++i) {
                const std::uint32_t face = records_[i].face;
                const auto& corners = faces_[face];
                index_.items[i] = face;
                index_.leaf_corners[i] = corners;
                const PlanBox& b = index_.face_boxes[face];  // made with the records
                for (int axis = 0; axis < 2; ++axis) {
                    const auto [low, high] = quantise(node, axis, b[axis], b[axis + 2]);
                    index_.leaf_boxes[i][axis] = low;
                    index_.leaf_boxes[i][axis + 2] = high;
                }
            }
            return box;
        }

        // Spread of the centroids per axis, the three axes of a record in one vector (the face number in
        // the fourth lane is left out). The running extremes start at infinities and are never NaN: a
        // lane's minimum is c < low ? c : low, so a NaN centroid fails the comparison and is skipped, as
        // with the maximum. Two running pairs over alternate records halve the wait on each one; they can
        // differ from one pair only in the sign of a zero, which no comparison of the extents below sees.
        // The coordinates from their keys, four lanes at once, as total_order_key does it for one.
        const auto centroid = [&](std::uint32_t r) {
            const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&records_[r]));
            return _mm_castsi128_ps(_mm_xor_si128(key, _mm_srli_epi32(_mm_srai_epi32(key, 31), 1)));
        };
        __m128 low0 = _mm_set1_ps(inf_f), high0 = _mm_set1_ps(-inf_f), low1 = low0, high1 = high0;
        std::uint32_t i = start;
        for (; i + 1 < start + count; i += 2) {
            const __m128 c0 = centroid(i);
            const __m128 c1 = centroid(i + 1);
            low0 = _mm_min_ps(c0, low0);
            high0 = _mm_max_ps(c0, high0);
            low1 = _mm_min_ps(c1, low1);
            high1 = _mm_max_ps(c1, high1);
        }
        if (i < start + count) {
            const __m128 c = centroid(i);
            low0 = _mm_min_ps(c, low0);
            high0 = _mm_max_ps(c, high0);
        }
        alignas(16) float low[4], high[4];
        _mm_store_ps(low, _mm_min_ps(low1, low0));
        _mm_store_ps(high, _mm_max_ps(high1, high0));
        const float ex = high[0] - low[0], ey = high[1] - low[1], ez = high[2] - low[2];
        const int axis = (ex >= ey && ex >= ez) ? 0 : (ey >= ez ? 1 : 2);
        const std::uint32_t mid = count / 2;
        auto first = records_.begin() + start;
        std::nth_element(first, first + mid, first + count, [axis](const BuildRecord& a, const BuildRecord& b) {
            return a.centroid_key[axis] < b.centroid_key[axis];
        });

        const std::uint32_t left = position + 1;
        const auto right = static_cast<std::uint32_t>(left + node_count(mid));
        FaceBox left_box, right_box;
        if (count > parallel_build_threshold) {
            tbb::parallel_invoke([&] { left_box = build(start, mid, left); },
                                 [&] { right_box = build(start + mid, count - mid, right); });
        } else {
            left_box = build(start, mid, left);
            right_box = build(start + mid, count - mid, right);
        }
        unite(left_box, right_box);
        node = {left_box.min, left_box.max, right, 0};
        return left_box;
    }

private:
    static FaceBox empty_box() { return {{inf_f, inf_f, inf_f}, {-inf_f, -inf_f, -inf_f}}; }
    // NaN-ignoring union.
    static void unite(FaceBox& into, const FaceBox& other) {
        for (int axis = 0; axis < 3; ++axis) {
            into.min[axis] = min_ignoring_nan(into.min[axis], other.min[axis]);
            into.max[axis] = max_ignoring_nan(into.max[axis], other.max[axis]);
        }
    }

    std::span<const std::array<float, 3>> local_;
    const std::vector<triangulation::Face>& faces_;
    std::span<BuildRecord> records_;
    TriangulationIndex& index_;
};

// The ray as the walk tests it against the boxes: the origin relative to the index's centre and the
// inverse direction, both taken once per query, so that a slab test is a subtraction and a product per
// plane, with no branch. The signs of the direction pick per axis the bound the ray enters and leaves the
// slab by; the walk is compiled once per octant of directions (`Octant` bit a set: the ray runs toward
// smaller values on axis a), so that each test reads its six bounds straight from the node.
//
// A ray parallel to a slab takes an infinite inverse and enters by the minimum: inside the slab the two
// products are -inf and +inf and bound nothing; outside it one of them is +inf as the entry or -inf as the
// exit, which rejects the box; on a bound the product is NaN, which the comparisons leave out, so that the
// bounds count as inside.
struct WalkRay {
    double origin[3];
    double inverse[3];
    int octant = 0;

    WalkRay(const Vec3& centre, const Vec3& o, const Vec3& d) {
        constexpr double parallel_limit = 2.220446049250313e-16;
        const double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z}, cd[3] = {centre.x, centre.y, centre.z};
        for (int axis = 0; axis < 3; ++axis) {
            origin[axis] = od[axis] - cd[axis];
            const bool parallel = std::abs(dd[axis]) <= parallel_limit;
            inverse[axis] = parallel ? std::numeric_limits<double>::infinity() : 1.0 / dd[axis];
            if (!parallel && dd[axis] < 0.0) octant |= 1 << axis;
        }
    }

    // The parameters at which the ray enters and leaves the node's box within [0, best]; the box is
    // missed there when the first exceeds the second. x and y are worked out side by side, each lane with
    // the same operations as z, and the lanes are combined in the order x, y, z, so that both values are
    // those of the three slab tests in turn.
    template <int Octant>
    std::pair<double, double> span(const IndexNode& node, double best) const {
        // An entry of +inf (a parallel ray outside its slab) must exceed the exit even before any hit.
        const double start_far = std::min(best, std::numeric_limits<double>::max());
        // x and y of a corner as two doubles (the copy is one 8-byte load).
        const auto plan = [](const std::array<float, 3>& corner) {
            double xy;
            std::memcpy(&xy, corner.data(), sizeof xy);
            return _mm_cvtps_pd(_mm_castpd_ps(_mm_set_sd(xy)));
        };
        const __m128d low = plan(node.min), high = plan(node.max);
        constexpr bool x_by_max = Octant & 1, y_by_max = (Octant >> 1) & 1, z_by_max = (Octant >> 2) & 1;
        const __m128d enter = _mm_shuffle_pd(x_by_max ? high : low, y_by_max ? high : low, 0b10);
        const __m128d leave = _mm_shuffle_pd(x_by_max ? low : high, y_by_max ? low : high, 0b10);
        const __m128d o = _mm_loadu_pd(origin), inv = _mm_loadu_pd(inverse);
        const __m128d in = _mm_mul_pd(_mm_sub_pd(enter, o), inv);
        const __m128d out = _mm_mul_pd(_mm_sub_pd(leave, o), inv);
        // Each lane against the start values (a NaN lane gives the start value, as a NaN never wins the
        // comparisons of a slab test), then y against x, then z against both.
        const __m128d near_xy = _mm_max_pd(in, _mm_setzero_pd());
        const __m128d far_xy = _mm_min_pd(out, _mm_set1_pd(start_far));
        __m128d near = _mm_max_sd(_mm_unpackhi_pd(near_xy, near_xy), near_xy);
        __m128d far = _mm_min_sd(_mm_unpackhi_pd(far_xy, far_xy), far_xy);
        const double in_z = (double{z_by_max ? node.max[2] : node.min[2]} - origin[2]) * inverse[2];
        const double out_z = (double{z_by_max ? node.min[2] : node.max[2]} - origin[2]) * inverse[2];
        near = _mm_max_sd(_mm_set_sd(in_z), near);
        far = _mm_min_sd(_mm_set_sd(out_z), far);
        return {_mm_cvtsd_f64(near), _mm_cvtsd_f64(far)};
    }

    // The parameter at which the ray enters the node's box within [0, best], or a negative value when it
    // misses it there. A ray parallel to a slab misses unless its origin lies in it, bounds included.
    template <int Octant>
    double enters(const IndexNode& node, double best) const {
        const auto [near, far] = span<Octant>(node, best);
        return near > far ? -1.0 : near;
    }
};

// Möller–Trumbore in f64; the ray parameter of the hit, or nothing. Every quantity is worked out and the
// tests are combined at the end: which of them fails is as good as random from face to face, and one branch
// on the outcome costs less than a missed guess at each test. The tests are the usual ones, comparison for
// comparison (a NaN passes those it passed before).
[[gnu::always_inline]] inline std::optional<double> ray_meets_triangle(const Vec3& origin, const Vec3& direction,
                                                                       const Vec3& p0, const Vec3& p1,
                                                                       const Vec3& p2) {
    const Vec3 e1 = p1 - p0;
    const Vec3 e2 = p2 - p0;
    const Vec3 p = cross(direction, e2);
    const double det = dot(e1, p);
    if (std::abs(det) < 1e-12) return std::nullopt;
    const Vec3 s = origin - p0;
    const Vec3 q = cross(s, e1);
    const double un = dot(s, p), vn = dot(direction, q), tn = dot(e2, q);
    // Most faces of a leaf lie well away from the ray, and that shows without the three divisions: with the
    // numerators turned to the sign of det, u < 0, u > 1, v < 0, u + v > 1 or t < 0 by more than a margin far
    // beyond any rounding of the quotients. Only the faces that pass take the exact tests below.
    const double sign = det < 0.0 ? -1.0 : 1.0, size = std::abs(det), margin = size * 1e-9;
    const double us = un * sign, vs = vn * sign, ts = tn * sign;
    const bool clearly_missed = (us < -margin) | (us > size + margin) | (vs < -margin) |
                                (us + vs > size + margin) | (ts < -margin);
    if (clearly_missed) return std::nullopt;
    const double u = un / det;
    const double v = vn / det;
    const double t = tn / det;
    const bool missed = (u < 0.0) | (u > 1.0) | (v < 0.0) | (u + v > 1.0) | (t < 0.0);
    if (missed) return std::nullopt;
    return t;
}

}  // namespace

TriangulationIndex build_triangulation_index(const TriangulationMesh& mesh) {
    TriangulationIndex index;
    const auto& bounds = mesh.bounds();
    index.centre = {(bounds.min.x + bounds.max.x) * 0.5, (bounds.min.y + bounds.max.y) * 0.5,
                    (bounds.min.z + bounds.max.z) * 0.5};
    const auto& faces = mesh.faces();
    if (faces.empty()) return index;

    // Vertices as f32 offsets from the centre, each difference taken in f64 and then rounded.
    // The working arrays are left unfilled until the loops on many threads write them: filling them
    // first would touch every page of them on this thread alone.
    const std::size_t vertex_count = mesh.vertices().size();
    const auto local_storage = std::make_unique_for_overwrite<std::array<float, 3>[]>(vertex_count);
    const std::span<std::array<float, 3>> local(local_storage.get(), vertex_count);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, local.size(), 16384), [&](const auto& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const Vec3& v = mesh.vertices()[i];
            local[i] = {static_cast<float>(v.x - index.centre.x), static_cast<float>(v.y - index.centre.y),
                        static_cast<float>(v.z - index.centre.z)};
        }
    });
    for (const auto& face : faces)
        for (std::uint32_t corner : face)
            if (corner >= local.size()) invariant_failure("a face names vertex {} of {}", corner, local.size());

    const auto record_storage = std::make_unique_for_overwrite<BuildRecord[]>(faces.size());
    const std::span<BuildRecord> records(record_storage.get(), faces.size());
    resize_with_huge_pages(index.face_boxes, faces.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size(), 16384), [&](const auto& range) {
        for (std::size_t f = range.begin(); f != range.end(); ++f) {
            const auto& c0 = local[faces[f][0]];
            const auto& c1 = local[faces[f][1]];
            const auto& c2 = local[faces[f][2]];
            records[f].face = static_cast<std::uint32_t>(f);
            for (int axis = 0; axis < 3; ++axis)
                records[f].centroid_key[axis] = total_order_key(((c0[axis] + c1[axis]) + c2[axis]) / 3.0f);
            index.face_boxes[f] = plan_box(c0, c1, c2);
        }
    });

    const auto count = static_cast<std::uint32_t>(faces.size());
    resize_with_huge_pages(index.nodes, node_count(count));
    // The leaves fill the face numbers and what a ray reads of each face, position by position.
    resize_with_huge_pages(index.items, count);
    resize_with_huge_pages(index.leaf_boxes, count);
    resize_with_huge_pages(index.leaf_corners, count);
    IndexBuilder(local, faces, records, index).build(0, count, 0);
    return index;
}

std::vector<std::uint64_t> query_triangles_in_box(const TriangulationIndex& index, double min_x, double min_y,
                                                  double max_x, double max_y) {
    std::vector<std::uint64_t> found;
    std::vector<std::uint32_t> stack;
    detail::walk_plan_rectangle(index, {min_x, min_y}, {max_x, max_y}, stack,
                                [&](std::uint32_t face) { found.push_back(face); });
    return found;
}

namespace {

// Requests what a ray reads of a leaf's faces: their numbers, kept boxes and corners (the lines of the
// first and the last).
[[gnu::always_inline]] inline void request_leaf(const TriangulationIndex& index, const IndexNode& leaf) {
    __builtin_prefetch(&index.items[leaf.link]);
    __builtin_prefetch(&index.leaf_boxes[leaf.link]);
    __builtin_prefetch(&index.leaf_corners[leaf.link]);
    __builtin_prefetch(&index.leaf_corners[leaf.link + leaf.count - 1]);
}

// The walk of one ray from the root, for rays of one octant of directions (see WalkRay); the best ray
// parameter found, +inf without a hit.
template <int Octant>
double walk_ray(const TriangulationIndex& index, const TriangulationMesh& mesh, const WalkRay& ray,
                const Vec3& origin, const Vec3& direction) {
    const auto& faces = mesh.faces();
    const auto& vertices = mesh.vertices();
    double best = std::numeric_limits<double>::infinity();
    if (ray.enters<Octant>(index.nodes[0], best) < 0.0) return best;

    // Each waiting node with the parameter at which the ray enters its box. Of two children the nearer is
    // walked first, so the best hit shrinks early and drops the boxes it lies before. A median-split tree
    // over fewer than 2^32 faces is at most 31 levels deep, and the walk holds at most one node per level
    // beside the one it takes.
    struct Waiting {
        std::uint32_t node;
        std::uint32_t end;  // one past the last node of its subtree, which fills [node, end) in pre-order
        double entry;
    };
    // A subtree of at most this many nodes lies in a few cache lines, and all of them are requested as the
    // walk enters it: the next levels then come from the cache instead of each waiting on memory in turn.
    constexpr std::uint32_t kRequestedSubtree = 32;
    const auto request_subtree = [&](std::uint32_t first, std::uint32_t end) {
        const char* begin = reinterpret_cast<const char*>(index.nodes.data() + first);
        const char* stop = reinterpret_cast<const char*>(index.nodes.data() + end);
        for (const char* line = begin; line < stop; line += 64) __builtin_prefetch(line);
    };
    // Tests the faces of a leaf against the ray, keeping the nearest hit in `best`.
    const auto test_leaf = [&](const IndexNode& node) {
        // The plan rectangle the ray sweeps inside the leaf's box: every face of the leaf lies in the box, so a
        // face whose plan box lies clearly apart from that rectangle is missed, and its corners are neither
        // read nor tested. The margin, a thousandth of the leaf's plan size on top of the rounding of the
        // coordinates, keeps faces the exact test could still take for hits by rounding.
        const auto [near, far] = ray.span<Octant>(node, std::numeric_limits<double>::infinity());
        const double x0 = ray.origin[0] + near * direction.x, x1 = ray.origin[0] + far * direction.x;
        const double y0 = ray.origin[1] + near * direction.y, y1 = ray.origin[1] + far * direction.y;
        const double margin =
            1e-3 * (double{node.max[0]} - node.min[0] + node.max[1] - node.min[1]) +
            1e-6 * (1.0 + std::max(std::max(std::abs(x0), std::abs(x1)), std::max(std::abs(y0), std::abs(y1))));
        const double low[2] = {std::min(x0, x1) - margin, std::min(y0, y1) - margin};
        const double high[2] = {std::max(x0, x1) + margin, std::max(y0, y1) + margin};
        // The rectangle in steps of the leaf's box: a face is apart on an axis when its kept maximum is below
        // `below` or its kept minimum above `above`. An axis the leaf keeps no steps for, or a rectangle that
        // is not finite, parts no face.
        int below[2], above[2];
        for (int axis = 0; axis < 2; ++axis) {
            const double step = leaf_step(node, axis);
            const double lq = (low[axis] - node.min[axis]) / step, hq = (high[axis] - node.min[axis]) / step;
            below[axis] = step != 0.0 && lq > 0.0 ? (lq < 256.0 ? static_cast<int>(std::ceil(lq)) : 256) : 0;
            above[axis] = step != 0.0 && hq < 255.0 ? (hq >= 0.0 ? static_cast<int>(std::floor(hq)) : -1) : 255;
        }
        const auto apart = [&](std::uint32_t position) {
            const LeafPlanBox& b = index.leaf_boxes[position];
            return (b[2] < below[0]) | (b[0] > above[0]) | (b[3] < below[1]) | (b[1] > above[1]);
        };
        // The faces left to test, by their place in the leaf (a leaf holds at most 8).
        unsigned wanted = 0;
        for (std::uint32_t k = 0; k < node.count; ++k) {
            const std::uint32_t face = index.items[node.link + k];
            if (face >= faces.size()) {
                // An index built for another mesh: the face stands in as a degenerate triangle, which never hits.
                report_diagnostic(DiagnosticLevel::Error, spatial_log_target,
                                  fmt::format("BVH face index {} out of range for mesh; substituting degenerate triangle", face));
                continue;
            }
            if (apart(node.link + k)) continue;
            // The corners were copied from the mesh the index was built for; another mesh's vertices may
            // not reach them.
            const auto& f = index.leaf_corners[node.link + k];
            if (std::max({f[0], f[1], f[2]}) >= vertices.size()) continue;
            wanted |= 1u << k;
            // The corners of all the faces to test are requested together, so that their loads overlap.
            for (const std::uint32_t corner : f) __builtin_prefetch(&vertices[corner]);
        }
        for (; wanted != 0; wanted &= wanted - 1) {
            const auto& f = index.leaf_corners[node.link + static_cast<std::uint32_t>(std::countr_zero(wanted))];
            auto t = ray_meets_triangle(origin, direction, vertices[f[0]], vertices[f[1]], vertices[f[2]]);
            if (t && *t < best) best = *t;
        }
    };
    // The node being walked is held apart from the waiting ones: stepping down to a child then reads its
    // number from a register, not back from the stack, and the processor can guess the step and start
    // reading the child's node before the box tests that choose it have finished.
    std::array<Waiting, 64> stack;
    std::size_t size = 0;
    const auto node_total = static_cast<std::uint32_t>(index.nodes.size());
    Waiting top{0, node_total, 0.0};
    for (;;) {
        const IndexNode& node = index.nodes[top.node];
        if (!node.is_leaf()) {
            const std::uint32_t left = top.node + 1, right = node.link;
            const IndexNode& left_node = index.nodes[left];
            const IndexNode& right_node = index.nodes[right];
            // Whichever child is taken next, its own far child is requested now, while both boxes are tested.
            if (!left_node.is_leaf()) __builtin_prefetch(&index.nodes[left_node.link]);
            if (!right_node.is_leaf()) __builtin_prefetch(&index.nodes[right_node.link]);
            const double l = ray.enters<Octant>(left_node, best), r = ray.enters<Octant>(right_node, best);
            // A leaf the ray enters will have its faces read: they are requested now, while the walk goes
            // on, instead of when the leaf is taken.
            if (l >= 0.0 && left_node.is_leaf()) request_leaf(index, left_node);
            if (r >= 0.0 && right_node.is_leaf()) request_leaf(index, right_node);
            const bool small = top.end - top.node <= kRequestedSubtree;
            if (!small) {
                if (l >= 0.0 && right - left <= kRequestedSubtree) request_subtree(left, right);
                if (r >= 0.0 && top.end - right <= kRequestedSubtree) request_subtree(right, top.end);
            }
            const Waiting left_child{left, right, l}, right_child{right, top.end, r};
            bool descends = true;
            if (l >= 0.0 && r >= 0.0) {
                if (l <= r) {
                    stack[size++] = right_child;
                    top = left_child;
                } else {
                    stack[size++] = left_child;
                    top = right_child;
                }
            } else if (l >= 0.0) {
                top = left_child;
            } else if (r >= 0.0) {
                top = right_child;
            } else {
                descends = false;
            }
            if (descends) {
                // The node taken next is in the cache; its far child is not, and is needed next.
                const IndexNode& next = index.nodes[top.node];
                if (!next.is_leaf()) __builtin_prefetch(&index.nodes[next.link]);
                else request_leaf(index, next);
                continue;
            }
        } else {
            test_leaf(node);
        }
        // On to the nearest waiting node that no hit found since it was pushed has put out of reach.
        do {
            if (size == 0) return best;
            top = stack[--size];
        } while (top.entry > best);
    }
}

}  // namespace

std::optional<Vec3> raycast_triangulation(const TriangulationIndex& index, const TriangulationMesh& mesh,
                                          const Vec3& origin, const Vec3& direction) {
    if (index.nodes.empty()) return std::nullopt;
    const WalkRay ray(index.centre, origin, direction);
    double best;
    switch (ray.octant) {
        case 0: best = walk_ray<0>(index, mesh, ray, origin, direction); break;
        case 1: best = walk_ray<1>(index, mesh, ray, origin, direction); break;
        case 2: best = walk_ray<2>(index, mesh, ray, origin, direction); break;
        case 3: best = walk_ray<3>(index, mesh, ray, origin, direction); break;
        case 4: best = walk_ray<4>(index, mesh, ray, origin, direction); break;
        case 5: best = walk_ray<5>(index, mesh, ray, origin, direction); break;
        case 6: best = walk_ray<6>(index, mesh, ray, origin, direction); break;
        default: best = walk_ray<7>(index, mesh, ray, origin, direction); break;
    }
    if (!std::isfinite(best)) return std::nullopt;
    return origin + direction * best;
}

std::optional<double> drape_point_onto_triangulation(std::span<const SurfaceRef> surfaces, double x, double y) {
    std::optional<double> highest;
    for (const SurfaceRef& surface : surfaces) {
        const auto& b = surface.mesh->bounds();
        if (x < b.min.x || x > b.max.x || y < b.min.y || y > b.max.y) continue;
        const double start = b.max.z + std::max(std::abs(b.max.z - b.min.z) * 1e-6, 1.0);
        auto hit = raycast_triangulation(*surface.index, *surface.mesh, {x, y, start}, {0.0, 0.0, -1.0});
        if (!hit) continue;
        if (!highest || std::strong_order(hit->z, *highest) > 0) highest = hit->z;
    }
    return highest;
}

}  // namespace vantric::model::spatial
