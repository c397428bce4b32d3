#include <cmath>

#include <gtest/gtest.h>

#include "model/model_builders.h"
#include "rendering/scene/editor_overlay.h"

namespace vantric::rendering::scene {
namespace {

using model::ObjectId;
using model::Vec3;
namespace mt = model::test;

// A plan view: world x and y times 10 are pixels about the viewport centre; every depth is on screen.
rendering::DMat4 plan_view() {
    rendering::DMat4 m = rendering::DMat4::identity();
    m.at(0, 0) = 0.1;
    m.at(1, 1) = 0.1;
    m.at(2, 2) = 0.0;
    m.at(2, 3) = 0.5;
    return m;
}

struct Overlay {
    EditorOverlayScene scene;
    EditorOverlayInputs in;
    Overlay() {
        in.view_projection = plan_view();
        in.viewport_width = 200;
        in.viewport_height = 200;
    }
    void build() { build_editor_overlay(scene, in); }
    // Segments are the quads whose vertices carry screen_space 0; discs and joins are fans.
    std::size_t quads() const {
        std::size_t n = 0;
        for (const auto& v : scene.overlay_vertices) n += v.screen_space == 0.0f ? 1 : 0;
        return n / 4;
    }
    std::size_t fans() const {
        std::size_t n = 0;
        for (const auto& v : scene.overlay_vertices) n += v.screen_space == 1.0f && v.offset_px == rendering::Vec2{0, 0};
        return n;
    }
};

TEST(EditorOverlay, ClosingLineIsDashedInScreenUnitsAndCutAtItsEnd) {
    // 10 px a metre: 0.6 m dashes every metre; 5.3 m gives six dashes, the last cut at the end.
    const auto dashes = closing_line_dashes({0, 0, 0}, {5.3, 0, 0}, plan_view(), 200, 200);
    ASSERT_EQ(dashes.size(), 6u);
    EXPECT_NEAR(dashes[0].second.x - dashes[0].first.x, 0.6, 1e-12);
    EXPECT_NEAR(dashes[4].first.x, 4.0, 1e-12);
    EXPECT_EQ(dashes[5].second, (Vec3{5.3, 0, 0}));
    EXPECT_NEAR(dashes[5].first.x, 5.0, 1e-12);
    // An end that does not project falls back to a pixel a metre: 6 m dashes every 10 m.
    rendering::DMat4 behind = plan_view();
    behind.at(3, 3) = -1.0;  // every point behind the eye
    EXPECT_EQ(closing_line_dashes({0, 0, 0}, {25, 0, 0}, behind, 200, 200).size(), 3u);
    // A line that would need millions of dashes gets at most 4096 longer ones.
    EXPECT_EQ(closing_line_dashes({0, 0, 0}, {1e7, 0, 0}, plan_view(), 200, 200).size(), 4096u);
}

TEST(EditorOverlay, PlacedPointsGetARubberBandOrTheDashedClosingLine) {
    Overlay o;
    const std::vector<Vec3> placed{{0, 0, 0}, {4, 0, 0}, {4, 3, 0}};
    o.in.placed_points = placed;
    o.in.cursor_point = Vec3{1, 1, 0};
    o.build();
    EXPECT_EQ(o.quads(), 3u);  // two placed segments and the band to the cursor
    o.in.finish_prompt_open = true;
    o.build();
    // No band; the 5 m closing line in dashes of a metre.
    EXPECT_EQ(o.quads(), 2u + 5u);
    EXPECT_FALSE(o.scene.overlay_dirty);
}

TEST(EditorOverlay, CirclePreviewUsesTheTypedRadiusElseTheCursorDistance) {
    Overlay o;
    o.in.circle_centre = Vec3{0, 0, 2};
    o.build();
    EXPECT_EQ(o.quads(), 2u);  // the centre cross only: no radius yet
    o.in.cursor_point = Vec3{3, 4, 9};
    o.build();
    const std::size_t cross = 2, radius_line = 1;
    const std::size_t with_cursor = o.quads();
    EXPECT_GT(with_cursor, cross + radius_line + 16);  // and the circle's two half arcs
    // The rim reaches 5 m towards the cursor in plan, at the centre's height.
    float far = 0;
    for (const auto& v : o.scene.overlay_vertices) far = std::max(far, std::hypot(v.position[0], v.position[1]));
    EXPECT_NEAR(far, 5.0f, 1e-5f);
    for (const auto& v : o.scene.overlay_vertices) EXPECT_EQ(v.position[2], 2.0f);
    o.in.circle_typed_radius = 12.5;
    o.build();
    far = 0;
    for (const auto& v : o.scene.overlay_vertices) far = std::max(far, std::hypot(v.position[0], v.position[1]));
    EXPECT_NEAR(far, 12.5f, 1e-5f);
}

TEST(EditorOverlay, MeasuresDrawTheirLinesAndCrosses) {
    Overlay o;
    o.in.measure.distance_active = true;
    o.in.measure.distance_first = Vec3{0, 0, 0};
    o.build();
    EXPECT_EQ(o.quads(), 2u);  // the first point's cross
    o.in.cursor_point = Vec3{2, 0, 0};
    o.build();
    EXPECT_EQ(o.quads(), 5u);  // the line and a cross at each end
    EXPECT_EQ(o.scene.overlay_vertices[0].color, measure_color);

    // Batter angle: p2 off the base line gets the foot and its small cross.
    Overlay angle;
    angle.in.measure.angle_active = true;
    angle.in.measure.angle_points = {{0, 0, 0}, {10, 0, 0}, {4, 3, 1}};
    angle.build();
    EXPECT_EQ(angle.quads(), 2u + 1u + 2u + 1u + 2u + 2u);
    // The foot of (4, 3) on the base is (4, 0), at the base's height there.
    bool foot_found = false;
    for (const auto& v : angle.scene.overlay_vertices)
        foot_found |= v.position == rendering::Vec3{4, 0, 0} && v.other_position == rendering::Vec3{4, 3, 1};
    EXPECT_TRUE(foot_found);
    // On the base line itself: a segment p1 → p2 and no foot.
    angle.in.measure.angle_points[2] = {4, 0, 0};
    angle.build();
    EXPECT_EQ(angle.quads(), 2u + 1u + 2u + 1u + 2u);
}

TEST(EditorOverlay, ChangesOfTheMeasureStateOrThePromptMarkTheOverlayDirty) {
    EditorOverlayScene scene;
    scene.overlay_dirty = false;
    MeasureState m;
    check_editor_overlay(scene, m, false);
    EXPECT_FALSE(scene.overlay_dirty);
    m.distance_active = true;
    check_editor_overlay(scene, m, false);
    EXPECT_TRUE(scene.overlay_dirty);
    scene.overlay_dirty = false;
    check_editor_overlay(scene, m, false);
    EXPECT_FALSE(scene.overlay_dirty);
    check_editor_overlay(scene, m, true);
    EXPECT_TRUE(scene.overlay_dirty);
}

TEST(EditorOverlay, SelectionHandlesMarkEveryVertexAndThePickedOne) {
    auto store = mt::store_with({mt::layer(1, "A")}, {mt::straight_polyline(1, 1, 4), mt::point(2, 1)});
    Overlay o;
    o.in.design = &store;
    o.in.pixels_per_point = 2.0f;
    o.in.selection_pick = SelectionPick{ObjectId{1}, 2, false, std::nullopt};
    o.build();
    // Three handles of two discs and the picked vertex's single larger disc.
    EXPECT_EQ(o.fans(), 3u * 2u + 1u);
    EXPECT_FLOAT_EQ(std::hypot(o.scene.overlay_vertices[1].offset_px[0], o.scene.overlay_vertices[1].offset_px[1]), 9.0f);
    o.in.selection_pick = SelectionPick{ObjectId{2}, 0, false, std::nullopt};
    o.build();
    EXPECT_EQ(o.fans(), 1u);
    o.in.selection_pick = SelectionPick{ObjectId{99}, 0, false, std::nullopt};  // deleted meanwhile
    o.build();
    EXPECT_EQ(o.fans(), 0u);
}

TEST(EditorOverlay, FuseChainJoinsItsPolylinesWithoutRepeatingSharedEnds) {
    auto store = mt::store_with({mt::layer(1, "A")},
                                {mt::polyline(1, 1, {{{0, 0, 0}}, {{1, 0, 0}}}), mt::polyline(2, 1, {{{2, 0, 0}}, {{1, 0, 0}}})});
    Overlay o;
    o.in.design = &store;
    const std::vector<FuseChainEntry> chain{{ObjectId{1}, 0, false, false}, {ObjectId{2}, 1, true, false}};
    o.in.fuse_chain = chain;
    const std::vector<Vec3> candidates{{0, 0, 0}, {2, 0, 0}};
    o.in.fuse_candidate_ends = candidates;
    o.in.fuse_source_picked = true;
    o.in.fuse_highlighted_end = Vec3{2, 0, 0};
    o.build();
    EXPECT_EQ(o.quads(), 2u);  // (0,0) → (1,0) → (2,0): the repeated (1,0) dropped
    EXPECT_EQ(o.fans(), 2u + 1u);  // the highlighted end with its core, the other candidate
}

TEST(EditorOverlay, DynamicSceneHoldsTheBatterPreviewWhileTheToolIsActive) {
    EditorOverlayScene scene;
    const std::vector<std::vector<Vec3>> rings{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}};
    DynamicSceneInputs in{true, rings, true};
    EXPECT_TRUE(build_dynamic_scene(scene, in, {}, 1.0f));
    EXPECT_EQ(scene.dynamic_vertices.size(), 3u * 4u);  // two pieces (the repeated point skipped) and the closure
    EXPECT_EQ(scene.dynamic_vertices[0].color, batter_preview_color);
    EXPECT_FLOAT_EQ(std::abs(scene.dynamic_vertices[0].offset_px[0]), 1.0f);
    in.batter_tool_active = false;
    EXPECT_TRUE(build_dynamic_scene(scene, in, {}, 1.0f));  // emptied once
    EXPECT_TRUE(scene.dynamic_vertices.empty());
    EXPECT_FALSE(build_dynamic_scene(scene, in, {}, 1.0f));  // then left alone
}

}  // namespace
}  // namespace vantric::rendering::scene
