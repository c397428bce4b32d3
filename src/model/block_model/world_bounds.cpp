#include "model/block_model/world_bounds.h"

#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "common/float_order.h"

namespace vantric::model::block_model {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr BlockBox kEmptyBox{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};

// Merging in any order, on any number of threads, gives the same box.
void merge_into(BlockBox& merged, const BlockBox& box) {
    for (int a = 0; a < 3; ++a) {
        merged.min[a] = ordered_fmin(merged.min[a], box.min[a]);
        merged.max[a] = ordered_fmax(merged.max[a], box.max[a]);
    }
}

// The world box of a local box as the extreme, over its eight corners, of the sums that local_to_world
// forms: each term of a sum is taken at the end of its interval that makes it least or greatest. A rounded
// sum never decreases when one of its terms grows, so this is exactly the extreme of the eight corners'
// sums, worked out once per axis instead of eight times. Where a term is not finite (an infinite coordinate
// times a zero axis component) the eight corners are placed as they are.
BlockBox placed_box(const BlockModelContent& c, const BlockBox& local) {
    const Xyz* axes[3] = {&c.axis_u, &c.axis_v, &c.axis_w};
    BlockBox world;
    for (int a = 0; a < 3; ++a) {
        double low = c.origin[a];
        double high = c.origin[a];
        for (int k = 0; k < 3; ++k) {
            const double from = local.min[k] * (*axes[k])[a];
            const double to = local.max[k] * (*axes[k])[a];
            low += from < to ? from : to;
            high += from < to ? to : from;
        }
        if (!std::isfinite(low) || !std::isfinite(high)) return local_box_world_bounds(c, local);
        world.min[a] = low;
        world.max[a] = high;
    }
    return world;
}

template <typename Grid>
BlockBox whole_grid(const Grid& g) {
    BlockBox box;
    for (int a = 0; a < 3; ++a) {
        box.min[a] = g.origin[a];
        box.max[a] = g.origin[a] + static_cast<double>(g.dims[a]) * g.cell_size[a];
    }
    return box;
}

}  // namespace

Xyz local_to_world(const BlockModelContent& c, const Xyz& p) {
    Xyz out;
    for (int a = 0; a < 3; ++a) out[a] = c.origin[a] + p[0] * c.axis_u[a] + p[1] * c.axis_v[a] + p[2] * c.axis_w[a];
    return out;
}

BlockBox local_box_world_bounds(const BlockModelContent& content, const BlockBox& local) {
    BlockBox world = kEmptyBox;
    for (int corner = 0; corner < 8; ++corner) {
        const Xyz p{corner & 1 ? local.max[0] : local.min[0], corner & 2 ? local.max[1] : local.min[1],
                    corner & 4 ? local.max[2] : local.min[2]};
        const Xyz w = local_to_world(content, p);
        for (int a = 0; a < 3; ++a) {
            world.min[a] = std::fmin(world.min[a], w[a]);
            world.max[a] = std::fmax(world.max[a], w[a]);
        }
    }
    return world;
}

std::optional<BlockBox> block_model_world_bounds(const BlockModelContent& content, const BlockGeometry& geometry,
                                                 const RenderableBlocks& renderable) {
    if (renderable.is_all()) {
        if (const auto* g = std::get_if<RegularBlocks>(&geometry.layout)) return local_box_world_bounds(content, whole_grid(*g));
        if (const auto* g = std::get_if<BrickedBlocks>(&geometry.layout)) return local_box_world_bounds(content, whole_grid(*g));
        if (const auto* g = std::get_if<TensorBlocks>(&geometry.layout); g && g->count > 0) {
            BlockBox box;
            for (int a = 0; a < 3; ++a) {
                if (g->planes[a].empty()) return std::nullopt;
                box.min[a] = g->planes[a].front();
                box.max[a] = g->planes[a].back();
            }
            return local_box_world_bounds(content, box);
        }
    }
    // A model read from a project holds millions of free-form blocks; they are placed on all threads.
    struct Partial {
        BlockBox box = kEmptyBox;
        bool any = false;
    };
    const Partial all = tbb::parallel_reduce(
        tbb::blocked_range<std::uint64_t>(0, renderable.size(), 1 << 14), Partial{},
        [&](const tbb::blocked_range<std::uint64_t>& range, Partial part) {
            for (std::uint64_t k = range.begin(); k != range.end(); ++k) {
                const auto box = block_local_box(geometry, renderable.at(k));
                if (!box) continue;
                merge_into(part.box, placed_box(content, *box));
                part.any = true;
            }
            return part;
        },
        [](Partial left, const Partial& right) {
            merge_into(left.box, right.box);
            left.any = left.any || right.any;
            return left;
        });
    if (!all.any) return std::nullopt;
    return all.box;
}

}  // namespace vantric::model::block_model
