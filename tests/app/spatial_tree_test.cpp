#include "app/spatial_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/app_state.h"
#include "app/selection_refresh.h"
#include "model/model_builders.h"

namespace vantric::app {
namespace {
using namespace vantric::model;
using namespace vantric::model::test;

DesignObject closed_square(std::uint64_t id, FillStyle fill, double size = 4.0) {
    auto line = polyline(id, 1, {{{0, 0, 1}, 0}, {{size, 0, 1}, 0}, {{size, size, 1}, 0}, {{0, size, 1}, 0}}, true);
    std::get<DesignPolyline>(line.value).fill = fill;
    return line;
}

TEST(PolylineBounds, ArcsAddTheirExtremePoints) {
    struct Case {
        const char* name;
        std::vector<PolyVertex> verts;
        bool closed;
        ObjectBox expected;
    };
    const Case cases[] = {
        {"half circle counter-clockwise", {{{0, 0, 0}, 1}, {{10, 0, 0}, 0}}, false, {{0, -5, 0}, {10, 0, 0}}},
        {"half circle clockwise", {{{0, 0, 0}, -1}, {{10, 0, 0}, 0}}, false, {{0, 0, 0}, {10, 5, 0}}},
        {"rising arc: the extreme point is half way up", {{{0, 0, 0}, 1}, {{10, 0, 2}, 0}}, false, {{0, -5, 0}, {10, 0, 2}}},
        {"the last bulge of an open polyline is ignored", {{{0, 0, 0}, 0}, {{10, 0, 0}, 1}}, false, {{0, 0, 0}, {10, 0, 0}}},
        {"the last bulge of a closed polyline shapes the closing segment",
         {{{0, 0, 0}, 0}, {{10, 0, 0}, 1}}, true, {{0, 0, 0}, {10, 5, 0}}},
        {"one vertex, whatever its bulge", {{{3, 4, 5}, 1}}, true, {{3, 4, 5}, {3, 4, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto box = polyline_bounds(c.verts, c.closed);
        ASSERT_TRUE(box);
        for (auto [got, want] : {std::pair{box->min, c.expected.min}, std::pair{box->max, c.expected.max}}) {
            EXPECT_NEAR(got.x, want.x, 1e-9);
            EXPECT_NEAR(got.y, want.y, 1e-9);
            EXPECT_NEAR(got.z, want.z, 1e-9);
        }
    }
    EXPECT_FALSE(polyline_bounds(std::vector<PolyVertex>{}, false));
}

TEST(TextObjectBounds, WidthFollowsTheLongestLine) {
    const auto width_of = [](std::string_view content, double height) {
        const auto corners = text_object_bounds({0, 0, 0}, content, height, 0.0);
        double lo = INFINITY, hi = -INFINITY;
        for (const auto& c : corners) lo = std::fmin(lo, c.x), hi = std::fmax(hi, c.x);
        return hi - lo - 2 * 0.15 * std::fmax(std::fabs(height), 0.001);  // without the margins
    };
    EXPECT_NEAR(width_of("AB\nLONGER", 2.0), 0.58 * 2 * 6, 1e-9);
    EXPECT_NEAR(width_of("", 2.0), 0.58 * 2, 1e-9);
    EXPECT_NEAR(width_of("AB\r\nC\n", 2.0), 0.58 * 2 * 2, 1e-9);
    EXPECT_NEAR(width_of("\u00c4\u00d6\u00dc", 1.0), 0.58 * 3, 1e-9);  // characters, not bytes
    EXPECT_NEAR(width_of("x", -3.0), 0.58 * 3, 1e-9);
}

TEST(SpatialTree, LeavesHoldAtMostEightItemsSplitByCount) {
    struct Case {
        const char* name;
        std::size_t objects;
        bool same_place;
        std::vector<std::uint32_t> counts;  // per node, pre-order
    };
    const Case cases[] = {
        {"eight objects: one leaf", 8, false, {8}},
        {"nine objects: a root and leaves of 4 and 5", 9, false, {0, 4, 5}},
        {"equal keys are divided by count", 9, true, {0, 4, 5}},
        {"thirty-six objects", 36, false, {0, 0, 0, 4, 5, 0, 4, 5, 0, 0, 4, 5, 0, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DesignObject> objects;
        for (std::size_t i = 0; i < c.objects; ++i)
            objects.push_back(point(i + 1, 1, c.same_place ? 1.0 : double(i) * 3.0, c.same_place ? 1.0 : double(i % 3)));
        const SpatialTree tree = build_object_tree(objects);
        std::vector<std::uint32_t> counts;
        for (const auto& node : tree.nodes) counts.push_back(node.count);
        EXPECT_EQ(counts, c.counts);
        std::set<std::uint32_t> items(tree.items.begin(), tree.items.end());
        EXPECT_EQ(items.size(), c.objects);
        // Every inner node's box covers its children's boxes.
        for (const auto& node : tree.nodes) {
            if (node.count != 0) continue;
            for (auto child : {node.left, node.right}) {
                EXPECT_LE(node.box.min.x, tree.nodes[child].box.min.x);
                EXPECT_GE(node.box.max.x, tree.nodes[child].box.max.x);
            }
        }
    }
}

TEST(SpatialTree, ObjectsWithoutUsableBoxesAreLeftOut) {
    auto empty_line = polyline(1, 1, {});
    auto bow_tie = polyline(2, 1, {{{0, 0, 0}, 0}, {{4, 4, 0}, 0}, {{4, 0, 0}, 0}, {{0, 4, 0}, 0}}, true);
    std::get<DesignPolyline>(bow_tie.value).fill = FillStyle::Solid;
    const std::vector<DesignObject> objects = {empty_line, bow_tie, closed_square(3, FillStyle::Solid),
                                               closed_square(4, FillStyle::Crosses), point(5, 1, 7, 7, 7)};
    const SpatialTree tree = build_object_tree(objects);
    ASSERT_EQ(tree.boxes.size(), 5u);
    EXPECT_FALSE(is_usable_box(tree.boxes[0]));
    EXPECT_EQ(tree.items, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_FALSE(tree.fills[1]);  // the crossing ring does not triangulate, but the outline is an item
    ASSERT_TRUE(tree.fills[2]);
    EXPECT_EQ(tree.fills[2]->triangles.size(), 2u);
    EXPECT_FALSE(tree.fills[3]);  // only solid fills are triangulated
    EXPECT_EQ(tree.boxes[4].min, (Vec3{7, 7, 7}));  // a point is a box of zero size

    EXPECT_TRUE(build_object_tree(std::vector<DesignObject>{empty_line}).nodes.empty());
    EXPECT_TRUE(query_spatial_tree_near_ray(build_object_tree({}), {}, 100, 100, 0, 0, 15).empty());
}

// World x and y in -10 … 10 onto a 200 × 200 viewport: pixel x = 10·x + 100, pixel y = 100 − 10·y.
constexpr ViewProjection kPlanView = {0.1, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, 1};

TEST(SpatialTree, QueriesReturnTheLeavesNearTheCursor) {
    std::vector<DesignObject> objects;
    for (int i = 0; i < 40; ++i) objects.push_back(point(i + 1, 1, -9.5 + 0.5 * i, 0));
    const SpatialTree tree = build_object_tree(objects);
    // The cursor over the object at x = 3 (position 25).
    const auto found = query_spatial_tree_near_ray(tree, kPlanView, 200, 200, 130, 100, 15);
    const std::set<std::uint64_t> unique(found.begin(), found.end());
    EXPECT_EQ(unique.size(), found.size());
    EXPECT_TRUE(unique.contains(25));
    EXPECT_FALSE(unique.contains(0));  // x = -9.5 is 125 pixels away
    EXPECT_LT(found.size(), 20u);
    EXPECT_TRUE(query_spatial_tree_near_ray(tree, kPlanView, 200, 200, 100, 180, 15).empty());
}

TEST(ProjectSegmentToScreen, CornersBehindTheEye) {
    ViewProjection behind = kPlanView;
    behind[15] = -1;  // every corner gets w = -1
    EXPECT_FALSE(project_segment_to_screen({0, 0, 0}, {1, 1, 1}, behind, 200, 200, 100, 100, 15));
    ViewProjection partly = kPlanView;
    partly[11] = 1;  // w = z + 1: the corners at z = -2 lie behind, those at z = 0 in front
    partly[15] = 1;
    EXPECT_TRUE(project_segment_to_screen({50, 50, -2}, {51, 51, 0}, partly, 200, 200, 0, 0, 1));
    // Bounds included: a cursor exactly radius pixels beside the box still counts.
    EXPECT_TRUE(project_segment_to_screen({0, 0, 0}, {0, 0, 0}, kPlanView, 200, 200, 115, 100, 15));
    EXPECT_FALSE(project_segment_to_screen({0, 0, 0}, {0, 0, 0}, kPlanView, 200, 200, 115.001, 100, 15));
}

TEST(RebuildObjectPickTree, FollowsTheSceneStoreLazily) {
    App app;
    ProjectDocument document;
    document.design = store_with({layer(1, "Pit")}, {point(1, 1), point(2, 1, 5, 5)});
    document.loaded_layers.insert(LayerId{1});
    app.session.projects.push_back(std::move(document));
    app.session.active_project = 0;
    refresh_selection_state(app);
    ASSERT_TRUE(app.items.pick_tree_dirty);
    rebuild_object_pick_tree(app);
    EXPECT_FALSE(app.items.pick_tree_dirty);
    EXPECT_EQ(app.items.pick_tree.items.size(), 2u);
    app.items.pick_tree.items.clear();  // untouched while the flag stays clear
    rebuild_object_pick_tree(app);
    EXPECT_TRUE(app.items.pick_tree.items.empty());
    app.session.projects[0].loaded_layers.clear();
    refresh_selection_state(app);
    rebuild_object_pick_tree(app);
    EXPECT_TRUE(app.items.pick_tree.nodes.empty());
}

}  // namespace
}  // namespace vantric::app
