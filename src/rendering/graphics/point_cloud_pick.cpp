#include "rendering/graphics/point_cloud_pick.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace vantric::rendering::graphics {

namespace {

constexpr double kTinyW = 2.220446049250313e-16;
// Points are read a run at a time into a fixed buffer: no allocation per pick.
constexpr std::size_t kReadPoints = 512;

DVec3 axis_or(const std::optional<DMat4>& inverse, int column, DVec3 fallback) {
    if (!inverse) return fallback;
    const DVec3 v{inverse->at(0, column), inverse->at(1, column), inverse->at(2, column)};
    const double reciprocal = 1.0 / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(std::isfinite(reciprocal) && reciprocal > 0.0)) return fallback;
    return v * reciprocal;
}

struct PixelBox {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// The pixel rectangle of a box's eight corners; none when a corner lies on or behind the camera plane
// (w ≤ 2^-52), and `behind` set when all of them do: w is affine, so no point of the box then has a larger w,
// and none of it is drawn (the GPU clips every point with w < 0).
std::optional<PixelBox> project_box(const DMat4& m, DVec3 lo, DVec3 hi, double width, double height, bool& behind) {
    PixelBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    int not_in_front = 0;
    for (int k = 0; k < 8; ++k) {
        const DVec3 p{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
        const auto c = m.apply(p);
        if (c[3] <= kTinyW) {
            ++not_in_front;
            continue;
        }
        const double x = (c[0] / c[3] * 0.5 + 0.5) * width;
        const double y = (0.5 - c[1] / c[3] * 0.5) * height;
        box.min_x = std::min(box.min_x, x), box.max_x = std::max(box.max_x, x);
        box.min_y = std::min(box.min_y, y), box.max_y = std::max(box.max_y, y);
    }
    behind = not_in_front == 8;
    if (not_in_front > 0) return std::nullopt;
    return box;
}

// `projected_circle_radius` of a point whose clip coordinates (usable, at pixel (px, py)) are known, from the
// clip-space offsets of its right and up edges.
std::array<double, 2> splat_extent(const std::array<double, 4>& clip, double px, double py,
                                   const std::array<double, 4>& dr, const std::array<double, 4>& du, double w,
                                   double h) {
    double x[2], y[2];
    const std::array<double, 4>* offsets[2] = {&dr, &du};
    for (int k = 0; k < 2; ++k) {
        const auto& d = *offsets[k];
        const double cw = clip[3] + d[3];
        if (!(std::fabs(cw) > kTinyW)) return {2.0, 2.0};
        const double depth = (clip[2] + d[2]) / cw;
        if (!(depth >= 0.0 && depth <= 1.0)) return {2.0, 2.0};
        x[k] = ((clip[0] + d[0]) / cw * 0.5 + 0.5) * w;
        y[k] = (0.5 - (clip[1] + d[1]) / cw * 0.5) * h;
    }
    return {std::fmax(std::fabs(x[0] - px) + std::fabs(x[1] - px), 1.0),
            std::fmax(std::fabs(y[0] - py) + std::fabs(y[1] - py), 1.0)};
}

}  // namespace

std::array<DVec3, 2> splat_axes(const DMat4& m) {
    const auto inverse = m.inverse();
    return {axis_or(inverse, 0, {1, 0, 0}), axis_or(inverse, 1, {0, 1, 0})};
}

namespace {

struct PickContext {
    const DMat4& m;
    DVec3 right, up;
    double w, h;
    ViewportPoint cursor;
    double radius;
};

// The nearest hit among the drawn points of one resident chunk; the first of equal depth.
std::optional<PointCloudHit> pick_in_chunk(const PickContext& q, const scene::CachedPointCloud& entry,
                                           model::ItemKey key, std::size_t i) {
    const auto& m = q.m;
    const auto& record = entry.chunks[i];
    const scene::PointChunkSource& source = *entry.points;
    const DVec3 centre{entry.centre[0], entry.centre[1], entry.centre[2]};
    const double size = entry.point_size;
    // The splat's edge offsets in clip space: the projection is linear, so a point's right and up edges are its
    // own clip coordinates plus these, one matrix product a chunk instead of two a point.
    const auto dr = m.apply(q.right * (size / 2.0), 0.0);
    const auto du = m.apply(q.up * (size / 2.0), 0.0);
    const scene::ResidencyChunk& chunk = source.chunk(i);
    const std::uint32_t count = chunk.lod_prefix_counts[0];
    const std::uint32_t drawn = std::min(record.drawn_count, count);
    const std::uint32_t stride = chunk.stride;
    std::optional<PointCloudHit> best;
    std::array<std::byte, kReadPoints * 16> bytes;
    // Without runs the drawn prefix is one run without a box.
    const auto blocks = source.blocks(i);
    const model::point_cloud::ChunkBlock whole{0, drawn, {}, {}};
    const std::span<const model::point_cloud::ChunkBlock> runs = blocks.empty() ? std::span(&whole, 1) : blocks;
    for (const auto& block : runs) {
        if (block.start >= drawn) continue;
        if (!blocks.empty()) {
            const DVec3 lo = centre + DVec3{block.min[0], block.min[1], block.min[2]};
            const DVec3 hi = centre + DVec3{block.max[0], block.max[1], block.max[2]};
            const auto extent = projected_circle_radius(m, (lo + hi) * 0.5, q.right, q.up, q.w, q.h, size);
            const double margin = std::max(extent[0], extent[1]) + q.radius;
            bool behind = false;
            const auto box = project_box(m, lo, hi, q.w, q.h, behind);
            if (behind) continue;
            if (box) {
                if (q.cursor.x < box->min_x - margin || q.cursor.x > box->max_x + margin ||
                    q.cursor.y < box->min_y - margin || q.cursor.y > box->max_y + margin)
                    continue;
            }
        }
        const std::uint32_t end = std::min({block.end, drawn, count});
        for (std::uint32_t first = block.start; first < end; first += kReadPoints) {
            const std::uint32_t n = std::min<std::uint32_t>(kReadPoints, end - first);
            source.read(i, std::uint64_t(first) * stride, std::span(bytes.data(), std::size_t(n) * stride));
            for (std::uint32_t j = 0; j < n; ++j) {
                float xyz[3];
                std::memcpy(xyz, bytes.data() + std::size_t(j) * stride, sizeof xyz);
                const DVec3 p = centre + DVec3{xyz[0], xyz[1], xyz[2]};
                const auto clip = m.apply(p);
                if (std::fabs(clip[3]) <= kTinyW) continue;
                const double depth = clip[2] / clip[3];
                if (!(depth >= 0.0 && depth <= 1.0)) continue;
                const double px = (clip[0] / clip[3] * 0.5 + 0.5) * q.w;
                const double py = (0.5 - clip[1] / clip[3] * 0.5) * q.h;
                const auto extent = splat_extent(clip, px, py, dr, du, q.w, q.h);
                if (!(std::fabs(px - q.cursor.x) <= extent[0] + q.radius && std::fabs(py - q.cursor.y) <= extent[1] + q.radius))
                    continue;
                if (!best || depth > best->depth) best = PointCloudHit{key, p, depth};
            }
        }
    }
    return best;
}

// Whether a splat of one of the chunk's points may hold the cursor: its box's pixel rectangle, grown by the
// largest splat any of its corners would draw (a splat is largest where the box is nearest) and the radius.
// Only chunks that pass are searched, so a pick reads the few chunks around the cursor, not every drawn one.
bool chunk_may_hold_cursor(const PickContext& q, const scene::CachedPointCloud& entry, std::size_t i) {
    const scene::ResidencyChunk& chunk = entry.points->chunk(i);
    const DVec3 centre{entry.centre[0], entry.centre[1], entry.centre[2]};
    const DVec3 lo = centre + DVec3{chunk.min[0], chunk.min[1], chunk.min[2]};
    const DVec3 hi = centre + DVec3{chunk.max[0], chunk.max[1], chunk.max[2]};
    bool behind = false;
    const auto box = project_box(q.m, lo, hi, q.w, q.h, behind);
    if (behind) return false;
    if (!box) return true;
    double splat = 2.0;
    for (int k = 0; k < 8; ++k) {
        const DVec3 p{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
        const auto extent = projected_circle_radius(q.m, p, q.right, q.up, q.w, q.h, entry.point_size);
        splat = std::max({splat, extent[0], extent[1]});
    }
    // A pixel more for rounding at the box's edge.
    const double margin = splat + q.radius + 1.0;
    return !(q.cursor.x < box->min_x - margin || q.cursor.x > box->max_x + margin || q.cursor.y < box->min_y - margin ||
             q.cursor.y > box->max_y + margin);
}

}  // namespace

std::optional<PointCloudHit> pick_point_cloud_point(
    const std::unordered_map<std::uint64_t, scene::CachedPointCloud>& clouds, const DMat4& m,
    const scene::ItemKeySet* excluded, const scene::ItemKeySet* also_excluded, float width, float height,
    ViewportPoint cursor, double radius) {
    const auto [right, up] = splat_axes(m);
    const PickContext q{m, right, up, width, height, cursor, radius};
    // The resident chunks of the clouds that take part, in the order a single pass would visit them.
    struct Task {
        const scene::CachedPointCloud* entry;
        model::ItemKey key;
        std::size_t chunk;
    };
    std::vector<Task> tasks;
    for (const auto& [id, entry] : clouds) {
        if (!entry.visible || !entry.points) continue;
        const model::ItemKey key{model::EntityKind::PointCloud, id};
        if (scene::set_contains(excluded, key) || scene::set_contains(also_excluded, key)) continue;
        const std::size_t chunks = std::min(entry.chunks.size(), entry.points->chunk_count());
        for (std::size_t i = 0; i < chunks; ++i)
            if (entry.chunks[i].slot && chunk_may_hold_cursor(q, entry, i)) tasks.push_back({&entry, key, i});
    }
    // Each chunk is searched alone, on all threads; the nearest hit, the first in that order on a tie, wins,
    // as it does in one pass.
    std::vector<std::optional<PointCloudHit>> found(tasks.size());
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tasks.size(), 1), [&](const auto& range) {
            for (std::size_t t = range.begin(); t != range.end(); ++t)
                found[t] = pick_in_chunk(q, *tasks[t].entry, tasks[t].key, tasks[t].chunk);
        });
    });
    std::optional<PointCloudHit> best;
    for (const auto& hit : found)
        if (hit && (!best || hit->depth > best->depth)) best = hit;
    return best;
}

}  // namespace vantric::rendering::graphics
