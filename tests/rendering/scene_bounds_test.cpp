/*
 * Checks how visible items become world boxes and how those boxes set a camera's near and far clip
 * distances. Small helpers build a design, a one-triangle surface and a plan camera, and the tests
 * attach them to a `VisibleScene`, which looks at the caller's data, so a later edit of a local
 * shows in the next call. The clip range tests pass one `ViewBoundsCache` through successive
 * updates and watch when its box list is taken again. The remaining tests check the boxes
 * themselves, per kind of item and for clipped block models.
 */
#include "rendering/graphics/scene_bounds.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "model/block_model/loaded_block_model.h"
#include "model/design_database.h"
#include "model/drill_hole/drill_hole_collection.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "model/triangulation/loaded_triangulation.h"

namespace vantric::rendering::graphics {
namespace {

using model::EntityKind;
using model::triangulation::LoadedTriangulation;

// The three corners span exactly `lo` to `hi`, so a test can read the expected box straight from
// its arguments. The id matters as well: together with the entity kind it forms the key that hides
// the surface through `hidden_items`.
LoadedTriangulation triangulation(std::uint64_t id, model::Vec3 lo, model::Vec3 hi) {
    auto mesh = model::triangulation::build_triangulation_mesh({lo, {hi.x, lo.y, lo.z}, hi}, {{0, 1, 2}});
    EXPECT_TRUE(mesh);
    LoadedTriangulation t;
    t.id = model::TriangulationId{id};
    t.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
    return t;
}

model::DesignDatabase design_with(std::vector<model::DesignObject> objects, std::vector<model::Layer> layers) {
    model::DesignDatabase design;
    design.layers = std::move(layers);
    design.objects = std::move(objects);
    return design;
}

model::DesignObject point(std::uint64_t id, std::uint64_t layer, model::Vec3 at) {
    return model::DesignPoint{model::ObjectId{id}, model::LayerId{layer}, at, {}};
}

model::Layer layer(std::uint64_t id, bool visible = true) {
    model::Layer l;
    l.id = model::LayerId{id};
    l.visible = visible;
    return l;
}

// A plan camera over the origin with a 100 × 100 viewport and half-height `distance`.
ViewCamera plan(double distance) {
    // The square viewport makes the half-width equal to the half-height, so `plan(100)` sees x and
    // y from −100 to 100. With the eye at z 1000, a point's depth is 1000 − z; the expected ranges
    // below rest on that.
    ViewCamera camera = ViewCamera::initial(100, 100);
    camera.eye = {0, 0, 1000};
    camera.view_distance = distance;
    return camera;
}

// The orthographic near may be negative, which puts it behind the eye. Switching the same camera
// to perspective must replace that value with a positive one while far stays as it was.
TEST(ViewClipRange, WithoutAnythingShownTheRangeFollowsTheViewDistance) {
    ViewBoundsCache cache;
    ViewCamera camera = plan(100);
    update_view_clip_range(camera, cache, {}, false);
    EXPECT_EQ(camera.near, -1.0);
    EXPECT_EQ(camera.far, 401.0);
    EXPECT_FALSE(camera.scene_bounds);
    camera.perspective = true;
    update_view_clip_range(camera, cache, {}, false);
    EXPECT_EQ(camera.near, 0.25);
    EXPECT_EQ(camera.far, 401.0);
}

TEST(ViewClipRange, FitsTheBoxesInsideTheSidePlanes) {
    // Two points under the view at z 0 and 500, one far outside it at z −5000: the range ignores the last.
    auto design = design_with({point(1, 1, {0, 0, 0}), point(2, 1, {10, 10, 500}), point(3, 1, {1e5, 0, -5000})},
                              {layer(1)});
    VisibleScene scene;
    scene.design = &design;
    ViewBoundsCache cache;
    ViewCamera camera = plan(100);
    update_view_clip_range(camera, cache, scene, false);
    EXPECT_DOUBLE_EQ(camera.near, 500.0 - 25.0);    // depth 500 − margin 25
    EXPECT_DOUBLE_EQ(camera.far, 1000.0 + 25.0);
    // The stored scene bounds are the union of all visible boxes, so the point that the range
    // ignored still sets min z to −5000.
    ASSERT_TRUE(camera.scene_bounds);
    EXPECT_EQ(camera.scene_bounds->min, (DVec3{0, 0, -5000}));

    // All items outside the side planes: the union box gives the range.
    auto far_away = design_with({point(1, 1, {1e5, 0, 0}), point(2, 1, {2e5, 0, -100})}, {layer(1)});
    scene.design = &far_away;
    // The force flag stays false here, so the revision is what tells the cache that the design
    // content is different.
    ++scene.design_revision;
    update_view_clip_range(camera, cache, scene, false);
    // Neither point is in view, so the range comes from their union: z 0 and −100 lie at depths
    // 1000 and 1100, widened by the margin of 25.
    EXPECT_DOUBLE_EQ(camera.near, 1000.0 - 25.0);
    EXPECT_DOUBLE_EQ(camera.far, 1100.0 + 25.0);

    // A box that touches a side plane exactly is inside: x = 100 is the right edge.
    auto touching = design_with({point(1, 1, {100, 0, -300}), point(2, 1, {1e5, 0, 900})}, {layer(1)});
    scene.design = &touching;
    ++scene.design_revision;
    update_view_clip_range(camera, cache, scene, false);
    EXPECT_DOUBLE_EQ(camera.far, 1300.0 + 25.0);
}

TEST(ViewClipRange, PerspectiveRangesKeepTheirLimits) {
    // The depths are 0.1 and 1,001,000, a spread that strains both the nearest allowed near plane
    // and the largest allowed span. The view distances then vary the margin around it.
    auto design = design_with({point(1, 1, {0, 0, 999.9}), point(2, 1, {0, 0, -1e6})}, {layer(1)});
    VisibleScene scene;
    scene.design = &design;
    for (double distance : {0.001, 10.0, 1e4}) {
        SCOPED_TRACE(distance);
        ViewBoundsCache cache;
        ViewCamera camera = plan(distance);
        camera.perspective = true;
        camera.near = 0.25;
        camera.far = 2000;
        update_view_clip_range(camera, cache, scene, false);
        EXPECT_GE(camera.near, camera.near_clip_limit);
        EXPECT_GE(camera.far, 2 * camera.near_clip_limit);
        EXPECT_LE(camera.far - camera.near, camera.max_clip_span);
        EXPECT_LT(camera.near, camera.far);
    }
}

// The box list follows every change of what is shown, not only design edits: a dataset loaded, shown,
// reloaded or clipped after the list was taken is never clipped away.
TEST(ViewClipRange, TheBoxListFollowsDatasetChanges) {
    auto design = design_with({point(1, 1, {0, 0, 0})}, {layer(1)});
    std::vector<LoadedTriangulation> triangulations{triangulation(7, {-10, -10, -800}, {10, 10, -700})};
    triangulations[0].visible = false;
    std::unordered_set<model::ItemKey> hidden;
    VisibleScene scene;
    scene.design = &design;
    // The scene sees this vector without owning it, which is why flipping `visible` on an element
    // below needs no new assignment.
    scene.triangulations = triangulations;
    scene.hidden_items = &hidden;
    ViewBoundsCache cache;
    ViewCamera camera = plan(10);
    update_view_clip_range(camera, cache, scene, false);
    EXPECT_DOUBLE_EQ(camera.far, 1000.0 + 2.5);  // depth 1000 + margin 2.5

    // Each call updates the camera before it answers. The surface's lowest z is −800, at depth
    // 1800, so far gets there only when the surface is in the box list.
    const auto reaches_surface = [&] {
        update_view_clip_range(camera, cache, scene, false);
        return camera.far >= 1800.0;
    };
    triangulations[0].visible = true;  // shown, same design revision
    EXPECT_TRUE(reaches_surface());

    hidden.insert({EntityKind::Triangulation, 7});
    EXPECT_FALSE(reaches_surface());
    hidden.clear();
    EXPECT_TRUE(reaches_surface());

    // Reloaded with new data at another place.
    triangulations[0] = triangulation(7, {-10, -10, -2000}, {10, 10, -1900});
    // The replacement has the same id and visibility, so the changed data itself must be noticed.
    // Its lowest z of −2000 gives depth 3000.
    update_view_clip_range(camera, cache, scene, false);
    EXPECT_GE(camera.far, 3000.0);

    // A new dataset in the list.
    triangulations.push_back(triangulation(8, {-5, -5, -4000}, {5, 5, -3990}));
    // `push_back` can move the elements and does not lengthen the existing view, so the view must
    // be taken again before the next update.
    scene.triangulations = triangulations;
    update_view_clip_range(camera, cache, scene, false);
    EXPECT_GE(camera.far, 5000.0);

    // A static rebuild forces the list even when nothing in the key changed (a move preview).
    design.objects[0] = point(1, 1, {0, 0, -9000});
    update_view_clip_range(camera, cache, scene, false);
    // The point was moved in place without a new revision, so the unforced update still works from
    // the old list. Only the forced one finds it at depth 10000.
    EXPECT_LT(camera.far, 10000.0);
    update_view_clip_range(camera, cache, scene, true);
    EXPECT_GE(camera.far, 10000.0);
}

// Each item but point 1 is left out for its own reason: an invisible layer, a layer absent from
// the loaded set, an entry in `hidden_objects`, a key in `hidden_items`, or a header that is not
// loaded. A single point gives a box with equal corners, not an empty result.
TEST(VisibleSceneExtents, HiddenItemsAndInvisibleLayersDoNotCount) {
    auto design = design_with({point(1, 1, {0, 0, 0}), point(2, 2, {50, 50, 50}), point(3, 3, {-70, 0, 0}),
                               point(4, 1, {0, -90, 0})},
                              {layer(1), layer(2, false), layer(3)});
    design.hidden_objects.insert(model::ObjectId{4});
    std::vector<LoadedTriangulation> triangulations{triangulation(7, {100, 100, 100}, {200, 200, 200}),
                                                    triangulation(8, {-1, -1, -1}, {1, 1, 1})};
    triangulations[1].header.loaded = false;
    std::unordered_set<model::LayerId> loaded{model::LayerId{1}, model::LayerId{2}};
    std::unordered_set<model::ItemKey> hidden{{EntityKind::Triangulation, 7}};
    VisibleScene scene;
    scene.design = &design;
    scene.loaded_layers = &loaded;
    scene.triangulations = triangulations;
    scene.hidden_items = &hidden;
    auto extents = visible_scene_extents(scene);
    ASSERT_TRUE(extents);
    EXPECT_EQ(*extents, (WorldBox{{0, 0, 0}, {0, 0, 0}}));

    hidden.clear();
    extents = visible_scene_extents(scene);
    ASSERT_TRUE(extents);
    EXPECT_EQ(*extents, (WorldBox{{0, 0, 0}, {200, 200, 200}}));

    // A design object can also be hidden by key, apart from the design's own `hidden_objects`.
    // With nothing left to count, the result is empty rather than a zero box.
    hidden.insert({EntityKind::DesignObject, 1});
    triangulations[0].visible = false;
    EXPECT_FALSE(visible_scene_extents(scene));
}

TEST(VisibleSceneExtents, ArcsTextsCloudsAndDrillHolesContribute) {
    // A bulge is the tangent of a quarter of the arc's angle, so 1 means 180 degrees and a chord
    // of 2 gives radius 1. The end points alone would give a box that is flat in y.
    model::DesignPolyline arc{model::ObjectId{1}, model::LayerId{1}, {{{-1, 0, 0}, 1.0}, {{1, 0, 0}, 0.0}}, false, {}};
    model::DesignText text{model::ObjectId{2}, model::LayerId{1}, {10, 10, 5}, "AB", 2.0, 0.0, {}};
    auto design = design_with({arc, text}, {layer(1)});
    model::point_cloud::LoadedPointCloud cloud;
    cloud.id = model::PointCloudId{3};
    // One point is enough for the cloud to count; its box is taken from `bounds`, not from the
    // point's coordinates.
    cloud.points = std::make_shared<const std::vector<model::point_cloud::PointXyz>>(1);
    cloud.bounds = {{-3, -4, -5}, {0, 0, 0}};
    model::point_cloud::LoadedPointCloud empty_cloud;  // no points: no box
    empty_cloud.bounds = {{-1e9, 0, 0}, {0, 0, 0}};
    auto holes = std::make_shared<model::drill_hole::DrillHoleDataset>();
    holes->holes.resize(1);
    holes->bounds = model::Box3{{0, 0, -300}, {1, 1, 0}};
    model::drill_hole::DrillHoleCollection drill;
    drill.dataset = holes;
    std::vector clouds{cloud, empty_cloud};
    std::vector drills{drill};
    VisibleScene scene;
    scene.design = &design;
    scene.point_clouds = clouds;
    scene.drill_holes = drills;
    const auto boxes = visible_scene_boxes(scene);
    // The order is part of the check: design objects first, then drill holes, then point clouds.
    ASSERT_EQ(boxes.size(), 4u);
    // The arc bulges (bulge 1: a half circle) down to y = −1 (clockwise from (−1, 0) to (1, 0)).
    EXPECT_NEAR(boxes[0].min.y, -1.0, 1e-12);
    EXPECT_NEAR(boxes[0].max.y, 0.0, 1e-12);
    // Two characters at 0.58 of the height 2.0 take 2.32, so the text box must reach past x 12.32,
    // well beyond its anchor.
    EXPECT_GT(boxes[1].max.x, 10.0 + 2 * 0.58 * 2.0);
    EXPECT_EQ(boxes[2].min, (DVec3{0, 0, -300}));
    EXPECT_EQ(boxes[3].min, (DVec3{-3, -4, -5}));
}

TEST(BlockModelClippedBounds, ClipBoxesCutTheWorldBounds) {
    model::block_model::LoadedBlockModel block;
    block.content.origin = {1000, 2000, 100};
    block.content.local_min = {0, 0, 0};
    block.content.local_max = {100, 50, 20};
    block.world_bounds = model::block_model::BlockBox{{1000, 2000, 100}, {1100, 2050, 120}};
    EXPECT_EQ(block_model_clipped_bounds(block), (WorldBox{{1000, 2000, 100}, {1100, 2050, 120}}));

    struct Case {
        const char* name;
        model::block_model::Xyz lo, hi;
        std::optional<WorldBox> box;
    };
    const std::vector<Case> cases{
        {"covering the whole model", {-5, -5, -5}, {200, 200, 200}, WorldBox{{1000, 2000, 100}, {1100, 2050, 120}}},
        {"a slab", {10, 0, 5}, {20, 50, 20}, WorldBox{{1010, 2000, 105}, {1020, 2050, 120}}},
        {"touching the top: a flat box", {0, 0, 20}, {100, 50, 30}, WorldBox{{1000, 2000, 120}, {1100, 2050, 120}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clip boxes are in the model's local coordinates. For the slab, local x 10..20 plus
        // origin 1000 gives 1010..1020, and local z 5..20 becomes 105..120. A clip that meets the
        // model in just one face still yields a box.
        block.clip_box = model::block_model::BlockModelSlice{c.lo, c.hi};
        EXPECT_EQ(block_model_clipped_bounds(block), c.box);
    }
    // A rotated model whose clipped corners miss its (shifted) world bounds gives nothing.
    block.content.axis_u = {0, 1, 0};
    // With these axes world x is 1000 − v and world y is 2000 + u, so a clip of v 5..10 lands left
    // of the world bounds, which start at x 1000.
    block.content.axis_v = {-1, 0, 0};
    block.clip_box = model::block_model::BlockModelSlice{{0, 5, 0}, {10, 10, 10}};  // x 990..995
    block.world_bounds = model::block_model::BlockBox{{1000, 2000, 100}, {1100, 2050, 120}};
    EXPECT_FALSE(block_model_clipped_bounds(block));
    // Without world bounds there is no box, even though the content still has its local extents.
    block.world_bounds.reset();
    block.clip_box.reset();
    EXPECT_FALSE(block_model_clipped_bounds(block));
}

}  // namespace
}  // namespace vantric::rendering::graphics
