#include "model/block_model/world_bounds.h"

#include <cmath>
#include <limits>

namespace vantric::model::block_model {
namespace {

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
    constexpr double inf = std::numeric_limits<double>::infinity();
    BlockBox world{{inf, inf, inf}, {-inf, -inf, -inf}};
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
    constexpr double inf = std::numeric_limits<double>::infinity();
    BlockBox merged{{inf, inf, inf}, {-inf, -inf, -inf}};
    bool any = false;
    renderable.for_each([&](std::uint64_t block) {
        const auto box = block_local_box(geometry, block);
        if (!box) return;
        const BlockBox world = local_box_world_bounds(content, *box);
        for (int a = 0; a < 3; ++a) {
            merged.min[a] = std::fmin(merged.min[a], world.min[a]);
            merged.max[a] = std::fmax(merged.max[a], world.max[a]);
        }
        any = true;
    });
    if (!any) return std::nullopt;
    return merged;
}

}  // namespace vantric::model::block_model
