/*
 * Checks which changes to a block model alter the key of its cached surface. The one test builds
 * three free-form boxes coloured by a numeric variable, then edits that model in place and
 * compares each new key with one taken earlier. Each step starts from the state the last one left,
 * so the order of the edits matters.
 */
#include "rendering/scene/block_model_gpu_cache.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "model/block_model/block_coloring.h"

namespace vantric::rendering::scene {
namespace {

bm::SharedValues values(std::vector<double> v) { return std::make_shared<const bm::ValueArray>(std::move(v)); }

// A free-form model of n unit boxes in a row with the given resources.
bm::LoadedBlockModel model_of(std::uint64_t n, std::vector<bm::BlockModelResource> resources) {
    bm::LoadedBlockModel model;
    model.content = *bm::create_in_memory_block_model(n, {0, 0, 0}, {double(n), 1, 1}, std::move(resources));
    bm::FreeFormBlocks boxes;
    // Box i spans x from i to i + 1, so the row fills the extent {n, 1, 1} given above.
    for (std::uint64_t i = 0; i < n; ++i) boxes.boxes.push_back({{double(i), 0, 0}, {double(i) + 1, 1, 1}});
    model.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{boxes});
    model.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::all(n));
    return model;
}

// The key inputs are {scene origin, faded, translucent, hidden-blocks fingerprint}.
TEST(BlockSurfaceKey, IgnoresRecoloringButNotVisibility) {
    std::vector<bm::BlockModelResource> resources;
    resources.push_back({bm::ResourceKind::Numeric, "Au", values({0, 1, 2}), {}, {}});
    bm::LoadedBlockModel model = model_of(3, std::move(resources));
    model.active_color_variable = "Au";
    // The std::get below throws unless the entry holds a DiscreteColorMap, and colors[2] needs
    // three colours; both rest on this call.
    bm::ensure_active_variable_colors(model);
    const bm::Xyz origin{1, 2, 0.5};
    const std::uint64_t base = block_surface_cache_key({origin, true, false, 9}, model);
    auto& bands = std::get<bm::DiscreteColorMap>(model.color_maps["Au"]);
    bands.colors[2] = {0.1f, 0.2f, 0.9f, 1.0f};
    EXPECT_EQ(block_surface_cache_key({origin, true, false, 9}, model), base);
    // Only alpha changes here, from 1 to 0, which takes the band out of sight.
    bands.colors[2][3] = 0.0f;
    EXPECT_NE(block_surface_cache_key({origin, true, false, 9}, model), base);
    bands.colors[2][3] = 1.0f;
    // Neither faded nor translucent, the colours do not count at all; a clip box over the whole model adds nothing.
    const std::uint64_t plain = block_surface_cache_key({origin, false, false, 9}, model);
    bands.colors[2][3] = 0.0f;
    EXPECT_EQ(block_surface_cache_key({origin, false, false, 9}, model), plain);
    model.clip_box = bm::BlockModelSlice{{-5, -5, -5}, {50, 50, 50}};
    EXPECT_EQ(block_surface_cache_key({origin, false, false, 9}, model), plain);
    // The model spans x 0..3, so this box cuts off its first block.
    model.clip_box = bm::BlockModelSlice{{1, 0, 0}, {3, 1, 1}};
    EXPECT_NE(block_surface_cache_key({origin, false, false, 9}, model), plain);
    EXPECT_NE(block_surface_cache_key({origin, false, false, 10}, model), block_surface_cache_key({origin, false, false, 9}, model));
}

}  // namespace
}  // namespace vantric::rendering::scene
