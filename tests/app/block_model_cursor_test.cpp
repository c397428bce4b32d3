// Block-model cells under the pointer, through the App's pointer motion: the scene pick and the surface-pick
// hover take the nearest of the cells and the surface, and the snapped 3-D cursor lands on a cell in front of
// the surface. The models' cubes are put into the block-model cache by hand (no GPU) and every answer is
// compared with a brute-force ray test over the ground and every box, on a table of seeds.
#include <gtest/gtest.h>

#include <random>

#include "app/interaction_seams.h"
#include "app/tool_state.h"
#include "event_fakes.h"
#include "model/spatial/triangulation_index.h"
#include "rendering/graphics/camera_navigation.h"
#include "rendering/graphics/viewport_projection.h"
#include "rendering/scene/block_model_gpu_cache.h"

namespace vantric::app {
namespace {

using model::Vec3;
using test::RunningApp;
namespace scene = rendering::scene;

constexpr double kGround = 5.5;  // between the boxes' whole-metre faces, so that no hit is a tie
constexpr std::uint64_t kShown = 7, kOther = 8;

struct Box {
    Vec3 lo, hi;
    std::uint64_t model = 0;
    bool opaque = true;
};

std::optional<double> slab(const Vec3& o, const Vec3& d, const Vec3& lo, const Vec3& hi) {
    double enter = 0, exit = 1e300;
    const double oo[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z}, l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int a = 0; a < 3; ++a) {
        if (dd[a] == 0) {
            if (oo[a] < l[a] || oo[a] > h[a]) return std::nullopt;
            continue;
        }
        double t0 = (l[a] - oo[a]) / dd[a], t1 = (h[a] - oo[a]) / dd[a];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        exit = std::min(exit, t1);
    }
    if (enter > exit) return std::nullopt;
    return enter;
}

// Random whole-metre boxes of one model, alternately opaque and translucent, in the cache as instance chunks
// built at the scene origin (0, 0, 0) with an identity placement.
std::vector<Box> add_model(scene::BlockModelGpuCache& cache, std::uint64_t id, std::mt19937_64& rng) {
    std::uniform_int_distribution<int> xy(-40, 32), z(0, 24), size(2, 8);
    scene::BlockModelGpuEntry entry;
    entry.opaque_chunks.emplace_back();
    entry.translucent_chunks.emplace_back();
    std::vector<Box> boxes;
    for (int i = 0; i < 40; ++i) {
        const Vec3 lo{double(xy(rng)), double(xy(rng)), double(z(rng))};
        const Vec3 hi{lo.x + size(rng), lo.y + size(rng), lo.z + size(rng)};
        boxes.push_back({lo, hi, id, i % 2 == 0});
        auto& chunk = (i % 2 ? entry.translucent_chunks : entry.opaque_chunks).front().cpu;
        rendering::InstanceInput inst;
        inst.lower = {float(lo.x), float(lo.y), float(lo.z)};
        inst.upper = {float(hi.x), float(hi.y), float(hi.z)};
        if (chunk.instances.empty()) chunk.bounds_min = inst.lower, chunk.bounds_max = inst.upper;
        for (int a = 0; a < 3; ++a) {
            chunk.bounds_min[a] = std::min(chunk.bounds_min[a], inst.lower[a]);
            chunk.bounds_max[a] = std::max(chunk.bounds_max[a], inst.upper[a]);
        }
        chunk.instances.push_back(inst);
    }
    cache.entries.emplace(id, std::move(entry));
    return boxes;
}

struct Case {
    unsigned seed;
    bool ground_hidden;
    bool other_hidden, other_locked;
};

class BlockModelCursor : public ::testing::TestWithParam<Case> {};

TEST_P(BlockModelCursor, ThePickTheHoverAndTheSnappedCursorTakeTheNearestCellOrTheGround) {
    const Case c = GetParam();
    std::mt19937_64 rng(c.seed);
    RunningApp r;
    App& app = r.app;
    auto& renderer = *app.view.renderer;
    auto& camera = renderer.camera;
    rendering::graphics::set_camera_viewport(camera, {0, 0, 640, 480});
    camera.perspective = true;
    camera.eye = {20, -90, 110};
    camera.target = {0, 0, 8};
    camera.up = {0, 0, 1};
    camera.near = 1;
    camera.far = 1000;

    model::triangulation::LoadedTriangulation ground;
    ground.id = model::TriangulationId{4};
    ground.name = "Ground";
    ground.header.loaded = true;
    auto mesh = model::triangulation::build_triangulation_mesh(
        {{-1000, -1000, kGround}, {1000, -1000, kGround}, {1000, 1000, kGround}, {-1000, 1000, kGround}},
        {{0, 1, 2}, {0, 2, 3}});
    ASSERT_TRUE(mesh);
    ground.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
    ground.index = std::make_shared<const model::spatial::TriangulationIndex>(
        model::spatial::build_triangulation_index(*ground.mesh));
    app.datasets.triangulations.push_back(std::move(ground));
    if (c.ground_hidden) app.items.hidden_items.insert(model::item_key(model::TriangulationId{4}));

    renderer.block_models = std::make_unique<scene::BlockModelGpuCache>();
    std::vector<Box> boxes = add_model(*renderer.block_models, kShown, rng);
    for (const Box& b : add_model(*renderer.block_models, kOther, rng))
        if (!c.other_hidden) boxes.push_back(b);
    const model::ItemKey other = model::item_key(model::BlockModelId{kOther});
    if (c.other_hidden) app.items.hidden_items.insert(other);
    if (c.other_locked) app.items.locked_items.insert(other);

    app.tools.active_tool = ToolKind::Point;
    app.tools.cursor_mode = CursorMode::SnapToSurface;
    app.dialogs.surface_pick = 0;

    std::uniform_real_distribution<double> px(20, 620), py(20, 460), nudge(-4, 4);
    const auto view_projection = rendering::graphics::camera_matrices(camera);
    int cells = 0, grounds = 0;
    for (int i = 0; i < 80; ++i) {
        // Half of the cursors near a box's centre on the screen, so that cells are hit often.
        double x = px(rng), y = py(rng);
        if (i % 2) {
            const Box& b = boxes[rng() % boxes.size()];
            const auto at = rendering::graphics::world_to_viewport(
                view_projection, {(b.lo.x + b.hi.x) / 2, (b.lo.y + b.hi.y) / 2, (b.lo.z + b.hi.z) / 2}, 640, 480);
            if (at) x = at->x + nudge(rng), y = at->y + nudge(rng);
        }
        app.tools.hover_poll_time.reset();  // every motion is a snap tick
        handle_pointer_motion(app, x, y);
        const auto ray = rendering::graphics::cursor_ray(camera);
        ASSERT_TRUE(ray);
        const Vec3 o{ray->origin.x, ray->origin.y, ray->origin.z};
        const Vec3 d{ray->direction.x, ray->direction.y, ray->direction.z};

        // Brute force. The ground counts unless an opaque cell of a shown model lies in front of it (a locked
        // model's too: it is never picked, but it still hides what is behind it); the nearest cell of a model
        // neither hidden nor locked counts unless the ground lies in front of it; the nearer of the two wins.
        std::optional<double> ground, cell, opaque;
        std::uint64_t cell_model = 0;
        if (!c.ground_hidden && d.z < 0) ground = (kGround - o.z) / d.z;
        for (const Box& b : boxes) {
            const auto t = slab(o, d, b.lo, b.hi);
            if (!t) continue;
            if (b.opaque && (!opaque || *t < *opaque)) opaque = t;
            const bool pickable = !(c.other_locked && b.model == kOther);
            if (pickable && (!cell || *t < *cell)) cell = t, cell_model = b.model;
        }
        // A ray that enters a box within a hair of the ground can go either way by rounding.
        if (ground && opaque && std::fabs(*ground - *opaque) < 1e-2) continue;
        if (ground && opaque && *opaque < *ground) ground.reset();
        if (ground && cell && *ground < *cell) cell.reset();
        std::optional<double> best = ground;
        std::uint64_t best_model = 0;
        if (cell && (!best || *cell < *best)) best = cell, best_model = cell_model;
        const std::string where = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";

        const auto hit = pick_scene_at_cursor(app);
        ASSERT_TRUE(hit);
        if (!best) {
            EXPECT_EQ(hit->kind, -1) << where;
            EXPECT_FALSE(app.tools.cursor_snapped) << where;
            EXPECT_FALSE(app.dialogs.status_hint) << where;
            continue;
        }
        const Vec3 expected = o + d * *best;
        const bool on_ground = best_model == 0;
        (on_ground ? grounds : cells)++;
        EXPECT_EQ(hit->kind, static_cast<std::int32_t>(on_ground ? model::EntityKind::Triangulation
                                                                 : model::EntityKind::BlockModel))
            << where;
        EXPECT_EQ(hit->id, on_ground ? 4u : best_model) << where;
        EXPECT_LT(length(hit->point - expected), 1e-6) << where;

        // The snapped 3-D cursor: on the ground, or on the cell in front of it.
        ASSERT_TRUE(app.tools.cursor_world) << where;
        EXPECT_TRUE(app.tools.cursor_snapped) << where;
        EXPECT_LT(length(*app.tools.cursor_world - expected), 1e-4) << where;

        // The surface pick's hover names the ground only where no cell lies in front of it.
        const std::optional<std::string> hint = on_ground ? std::optional<std::string>("Surface | Ground") : std::nullopt;
        EXPECT_EQ(app.dialogs.status_hint, hint) << where;
    }
    EXPECT_GT(cells, 5);
    if (!c.ground_hidden) {
        EXPECT_GT(grounds, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BlockModelCursor,
                         ::testing::Values(Case{1, false, false, false}, Case{2, false, true, false},
                                           Case{3, false, false, true}, Case{4, true, false, false},
                                           Case{5, true, false, true}, Case{17, false, false, false}));

}  // namespace
}  // namespace vantric::app
