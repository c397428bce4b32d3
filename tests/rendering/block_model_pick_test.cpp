// Cell picking against a brute-force ray test over every drawn block of random models, drawn as cubes and
// as volumes, with the exclusion sets and the translucency switch.
#include <random>

#include "frame_fixture.h"
#include "rendering/scene/block_model_builders.h"
#include "rendering/scene/block_model_gpu_cache.h"
#include "rendering/scene/block_model_pick.h"

namespace vantric::rendering::graphics::testing {
namespace {

namespace bm = model::block_model;
using scene::testing::colour_by_grade;
using scene::testing::free_form_model;
using scene::testing::regular_model;

// The entry distance of the ray into the box, or none.
std::optional<double> slab(const bm::Xyz& o, const bm::Xyz& d, const bm::BlockBox& b) {
    // Distances count in multiples of d, which need not have unit length. Starting enter at 0
    // gives a ray that begins inside the box distance 0, and makes a box behind the origin miss
    // because its exit is negative. For origin z 5, direction -1 and a box from 0 to 1, the z axis
    // gives 5 and 4, swapped to enter 4 and exit 5.
    double enter = 0, exit = 1e300;
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to this pair of faces has no crossing to divide for, and 0 / 0 would give
        // NaN for an origin on a face. It either lies between the faces, touching included, or
        // misses altogether.
        if (d[a] == 0) {
            if (o[a] < b.min[a] || o[a] > b.max[a]) return std::nullopt;
            continue;
        }
        double t0 = (b.min[a] - o[a]) / d[a], t1 = (b.max[a] - o[a]) / d[a];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        exit = std::min(exit, t1);
    }
    if (enter > exit) return std::nullopt;
    return enter;
}

// The nearest hit over every block of the model whose alpha reaches the threshold.
std::optional<double> brute_force(const bm::LoadedBlockModel& m, const bm::Xyz& o, const bm::Xyz& d, float threshold) {
    // Visibility and colour come from the scene's own functions; only the ray geometry is worked
    // out independently here.
    const scene::BlockModelSnapshot snap = scene::snapshot_block_model(m);
    std::optional<double> best;
    for (std::uint64_t k = 0; k < snap.renderable.size(); ++k) {
        const std::uint64_t block = snap.renderable.at(k);
        const auto c = scene::classify_block_value(snap.render_state, snap.table, block, snap.hide_empty);
        if (c.hidden) continue;
        // A negative c.t means the block has no place in the colour table, so the fallback
        // colour's alpha decides.
        const float alpha = c.t < 0 ? snap.fallback[3] : scene::sample_block_colour_table(snap.table, c.t)[3];
        // Written as a negated comparison so that a NaN alpha is skipped too.
        if (!(alpha >= threshold)) continue;
        // The box is relative to the model's origin, while the rays are in world coordinates,
        // hence the shift below.
        bm::BlockBox box = *bm::block_local_box(*snap.geometry, block);
        for (int a = 0; a < 3; ++a) {
            box.min[a] += m.content.origin[a];
            box.max[a] += m.content.origin[a];
        }
        if (const auto t = slab(o, d, box); t && (!best || *t < *best)) best = t;
    }
    return best;
}

class BlockModelPickTest : public FrameFixture {
protected:
    void SetUp() override {
        start(32, 32);
        look_down_at(0.5, 0.5, 64.0);
    }
};

bm::LoadedBlockModel random_regular(std::mt19937_64& rng, std::uint64_t id) {
    // About two thirds of the 210 cells are occupied, which leaves gaps for rays to pass through.
    std::vector<std::uint64_t> occupied;
    for (std::uint64_t i = 0; i < 7 * 6 * 5; ++i)
        if (rng() % 3) occupied.push_back(i);
    auto m = regular_model({7, 6, 5}, occupied, {10, -20, 5}, {2, 1.5, 1}, id);
    // One value per grid cell, empty cells included, not one per occupied block.
    std::vector<double> values(7 * 6 * 5);
    for (double& v : values) v = std::uniform_real_distribution<double>(0, 9)(rng);
    // Bands: transparent, translucent, opaque.
    colour_by_grade(m, values, {3, 6}, {{0, 0, 0, 0}, {0, 1, 0, 0.5f}, {1, 0, 0, 1}});
    return m;
}

bm::LoadedBlockModel random_sub_blocked(std::mt19937_64& rng, std::uint64_t id) {
    // Parents of 4 on a 5 × 4 × 3 grid, some split into eight sub-blocks of 2, some left out.
    std::vector<bm::BlockBox> boxes;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 5; ++i) {
                // 0 leaves the parent out, 1 splits it, and 2 or 3 keep it whole, so about half of
                // the parents stay whole.
                const int kind = static_cast<int>(rng() % 4);
                const double x = -30 + 4.0 * i, y = 5 + 4.0 * j, z = 4.0 * k;
                if (kind == 0) continue;
                if (kind == 1) {
                    // The three bits of s choose the sub-block's side on x, y and z. s & 2 is
                    // already an offset of 0 or 2, while the other two bits are scaled to it: s =
                    // 5 gives the offsets 2, 0, 2.
                    for (int s = 0; s < 8; ++s)
                        boxes.push_back({{x + 2 * (s & 1), y + (s & 2), z + (s & 4) / 2.0},
                                         {x + 2 * (s & 1) + 2, y + (s & 2) + 2, z + (s & 4) / 2.0 + 2}});
                } else {
                    boxes.push_back({{x, y, z}, {x + 4, y + 4, z + 4}});
                }
            }
    auto m = free_form_model(boxes, id);
    // Sized only now, because the number of boxes depends on the random kinds; values follow the
    // order of boxes.
    std::vector<double> values(boxes.size());
    for (double& v : values) v = std::uniform_real_distribution<double>(0, 9)(rng);
    colour_by_grade(m, values, {3, 6}, {{0, 0, 0, 0}, {0, 1, 0, 0.5f}, {1, 0, 0, 1}});
    return m;
}

TEST_F(BlockModelPickTest, PicksMatchABruteForceRayTestOnRandomModels) {
    std::mt19937_64 rng(1217);
    // A braced list is evaluated left to right, so both models draw from the shared generator in a
    // fixed order. Swapping them changes the models and the rays after them.
    std::vector<bm::LoadedBlockModel> models{random_regular(rng, 1), random_sub_blocked(rng, 2)};
    inputs.block_models = models;
    draw();
    draw();
    draw();
    // These two checks keep both representations covered: the rays below alternate between the
    // models, so a change of either one's representation would leave a picking path untested.
    ASSERT_FALSE(r->block_models->entries.at(1).volume);  // small and regular: cubes
    ASSERT_TRUE(r->block_models->entries.at(2).volume);   // free-form and translucent: a volume

    std::uniform_real_distribution<double> unit(-1, 1);
    int hits = 0;
    for (int ray = 0; ray < 300; ++ray) {
        // Each setting gets a ray of its own, since the target and origin are drawn inside this
        // loop: 600 picks in total.
        for (const bool translucent : {false, true}) {
            const bm::LoadedBlockModel& m = models[ray % 2];
            const auto box = *m.world_bounds;
            bm::Xyz target, o, d;
            for (int a = 0; a < 3; ++a) {
                // Targets stay within 90% of the half extent around the centre, so the ray is
                // aimed into the model's bounds and misses only through gaps or blocks under the
                // threshold.
                const double c = (box.min[a] + box.max[a]) / 2, h = (box.max[a] - box.min[a]) / 2;
                target[a] = c + unit(rng) * h * 0.9;
                o[a] = c + unit(rng) * 60;
            }
            // Replaces the z drawn in the loop with one 20 to 40 above the top, so the ray starts
            // outside the model.
            o[2] = box.max[2] + 30 + 10 * unit(rng);  // from above, as a camera would
            // Left unnormalised: distance 1 is the target itself, and pick and reference must both
            // measure in this unit.
            for (int a = 0; a < 3; ++a) d[a] = target[a] - o[a];
            // The reference knows only m, so the other model has to be excluded or it could be hit
            // first.
            ItemKeySet other{model::item_key(models[1 - ray % 2].id)};
            const auto pick = scene::pick_block_model_cell(*r->block_models, o, d, &other, nullptr, translucent);
            // Of the bands' alphas 0, 0.5 and 1, the lower threshold admits the last two and the
            // higher one only the opaque band.
            const auto expected = brute_force(m, o, d, translucent ? 0.004f : 0.98f);
            ASSERT_EQ(pick.has_value(), expected.has_value()) << "ray " << ray << " translucent " << translucent;
            if (!pick) continue;
            ++hits;
            EXPECT_EQ(pick->id, m.id);
            EXPECT_NEAR(pick->distance, *expected, 1e-4) << "ray " << ray;
            for (int a = 0; a < 3; ++a) EXPECT_NEAR(pick->point[a], o[a] + *expected * d[a], 1e-3);
        }
    }
    // More than half of the 600 picks must hit; otherwise agreement on misses alone could pass the
    // test.
    EXPECT_GT(hits, 300);

    // Both models excluded, or hidden: nothing is picked.
    ItemKeySet both{model::item_key(models[0].id), model::item_key(models[1].id)};
    EXPECT_FALSE(scene::pick_block_model_cell(*r->block_models, {0, 0, 100}, {0, 0, -1}, &both, nullptr, true));
    EXPECT_FALSE(scene::pick_block_model_cell(*r->block_models, {0, 0, 100}, {0, 0, -1}, nullptr, &both, true));
}

TEST_F(BlockModelPickTest, TranslucentCellsArePassedThroughUnlessAsked) {
    // Two free-form cells above each other: alpha 0.5 on top, 0.99 below.
    auto m = free_form_model({{{0, 0, 1}, {1, 1, 2}}, {{0, 0, 0}, {1, 1, 1}}});
    // The limit 0.5 puts value 0, the upper cell, in the first band and value 1, the lower cell,
    // in the second. Alpha 0.99 is not fully opaque, yet must still stop the opaque pick.
    colour_by_grade(m, {0.0, 1.0}, {0.5}, {{0, 1, 0, 0.5f}, {1, 0, 0, 0.99f}});
    // The span refers to m itself, so the clip box set on m further down reaches the next draw
    // without assigning the input again.
    inputs.block_models = std::span(&m, 1);
    draw();
    draw();
    ASSERT_TRUE(r->block_models->entries.at(1).volume);
    const auto through = scene::pick_block_model_cell(*r->block_models, {0.5, 0.5, 10}, {0, 0, -1}, nullptr, nullptr, false);
    ASSERT_TRUE(through);
    EXPECT_NEAR(through->point[2], 1.0, 1e-5);
    const auto stopped = scene::pick_block_model_cell(*r->block_models, {0.5, 0.5, 10}, {0, 0, -1}, nullptr, nullptr, true);
    ASSERT_TRUE(stopped);
    EXPECT_NEAR(stopped->point[2], 2.0, 1e-5);
    // A ray starting inside a cell hits it at distance 0.
    const auto inside = scene::pick_block_model_cell(*r->block_models, {0.5, 0.5, 0.5}, {0, 0, -1}, nullptr, nullptr, false);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->distance, 0.0);
    // A clip box that removes the lower cell: the opaque pick finds nothing.
    m.clip_box = bm::BlockModelSlice{{0, 0, 1}, {1, 1, 2}};
    draw();
    // The upper cell survives the clip, but at alpha 0.5 the opaque pick passes through it.
    EXPECT_FALSE(scene::pick_block_model_cell(*r->block_models, {0.5, 0.5, 10}, {0, 0, -1}, nullptr, nullptr, false));
}

// Cubes put into the cache by hand (no GPU): one unit box per model at the scene origin's frame.
scene::BlockModelGpuEntry cube_entry(const bm::Xyz& lo, const bm::Xyz& hi) {
    scene::BlockModelGpuEntry e;
    e.opaque_chunks.emplace_back();
    auto& chunk = e.opaque_chunks.front().cpu;
    InstanceInput inst;
    inst.lower = {float(lo[0]), float(lo[1]), float(lo[2])};
    inst.upper = {float(hi[0]), float(hi[1]), float(hi[2])};
    chunk.instances.push_back(inst);
    // The chunk holds a single instance, so its bounds are exactly that box. With more instances
    // they would have to enclose them all.
    chunk.bounds_min = inst.lower;
    chunk.bounds_max = inst.upper;
    return e;
}

TEST(BlockModelCubePick, TiesParallelRaysClipBoxesAndHiddenEntries) {
    struct Case {
        const char* why;
        bm::Xyz origin, direction;
        std::optional<std::uint64_t> model;  // none: no pick
        double distance = 0;
    };
    const Case cases[] = {
        {"two models at the same distance: the first visited (lower id) keeps it", {0.5, 0.5, 5}, {0, 0, -1}, 3, 4},
        {"parallel to x, starting outside the box's y slab: a miss", {-5, 1.5, 0.5}, {1, 0, 0}, std::nullopt},
        {"parallel to x, inside the y and z slabs: a hit at the x face", {-5, 0.5, 0.5}, {1, 0, 0}, 3, 5},
        {"starting inside a box: a hit at distance 0", {0.5, 0.5, 0.5}, {0, 0, -1}, 3, 0},
        {"pointing away from the boxes: a miss", {0.5, 0.5, 5}, {0, 0, 1}, std::nullopt},
        {"only the model beside, whose clip box leaves it no extent: a miss", {10.5, 0.5, 5}, {0, 0, -1}, std::nullopt},
        {"the hidden entry beside it is skipped", {20.5, 0.5, 5}, {0, 0, -1}, std::nullopt},
    };
    scene::BlockModelGpuCache cache;
    // Inserted before the lower id, so that insertion order cannot explain why model 3 wins the
    // tie.
    cache.entries.emplace(5, cube_entry({0, 0, 0}, {1, 1, 1}));
    cache.entries.emplace(3, cube_entry({0, 0, 0}, {1, 1, 1}));
    auto clipped = cube_entry({10, 0, 0}, {11, 1, 1});
    // Equal x limits make the clip a plane without thickness inside the cube, which spans x from
    // 10 to 11.
    clipped.clip = bm::BlockBox{{10.25, 0, 0}, {10.25, 1, 1}};
    cache.entries.emplace(6, std::move(clipped));
    auto hidden = cube_entry({20, 0, 0}, {21, 1, 1});
    hidden.visible = false;
    cache.entries.emplace(7, std::move(hidden));
    for (const Case& c : cases) {
        const auto pick = scene::pick_block_model_cell(cache, c.origin, c.direction, nullptr, nullptr, true);
        ASSERT_EQ(pick.has_value(), c.model.has_value()) << c.why;
        // Rows without a model end here; their distance is just the default 0 and is not compared.
        if (!pick) continue;
        EXPECT_EQ(pick->id.value, *c.model) << c.why;
        // Exact comparison works because the origins, directions and cube corners are small values
        // that float holds exactly, as in 5 - 1 = 4.
        EXPECT_EQ(pick->distance, c.distance) << c.why;
    }
    // Excluding the first model hands the tie to the second.
    const ItemKeySet first{model::item_key(model::BlockModelId{3})};
    const auto second = scene::pick_block_model_cell(cache, {0.5, 0.5, 5}, {0, 0, -1}, nullptr, &first, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id.value, 5u);
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
