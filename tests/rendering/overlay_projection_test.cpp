#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "rendering/graphics/overlay_projection.h"

namespace vantric::rendering::graphics {
namespace {

// A perspective camera at the origin looking down -Z (no view transform).
DMat4 perspective() { return camera_projection_matrix({1.25, 0.1, 100.0, 1.0, 1.0, true}); }

TEST(OverlayProjection, CentreOfTheViewLandsInTheCentreOfTheViewport) {
    const ViewportRect viewport{200, 40, 1000, 800};
    auto p = project_point_to_window(viewport, perspective(), {0, 0, -5});
    EXPECT_EQ(p, (ProjectedPoint{1, 700.0f, 440.0f}));
    // Up in the world is up on the screen: smaller y.
    auto above = project_point_to_window(viewport, perspective(), {0, 1, -5});
    ASSERT_EQ(above.present, 1u);
    EXPECT_LT(above.y, 440.0f);
}

TEST(OverlayProjection, PointsOnOrBehindTheEyeAreAbsent) {
    const ViewportRect viewport{0, 0, 100, 100};
    EXPECT_EQ(project_point_to_window(viewport, perspective(), {0, 0, 0}).present, 0u);  // w = 0
    // Behind the eye the pixel mapping alone would mirror the point into view.
    EXPECT_LT(perspective().apply({1, 1, 5})[3], 0.0);
    EXPECT_EQ(project_point_to_window(viewport, perspective(), {1, 1, 5}).present, 0u);
    const double nan = std::nan("");
    EXPECT_EQ(project_point_to_window(viewport, perspective(), {nan, 0, -5}).present, 0u);
}

TEST(OverlayProjection, SegmentsAreClippedAtTheNearPlane) {
    const DMat4 m = perspective();  // near plane at z = -0.1, eye at the origin looking down -Z
    struct Case {
        DVec3 a, b;
        std::optional<WorldSegment> expected;
    };
    const Case cases[] = {
        {{0, 0, -5}, {1, 0, -5}, WorldSegment{{0, 0, -5}, {1, 0, -5}}},      // wholly visible: unchanged
        {{0, 0, -5}, {0, 0, 5}, WorldSegment{{0, 0, -5}, {0, 0, -0.1}}},     // through the eye: cut at the near plane
        {{2, 0, 3}, {2, 0, -7}, WorldSegment{{2, 0, -0.1}, {2, 0, -7}}},     // from behind: the near end moves
        {{0, 0, 1}, {1, 1, 5}, std::nullopt},                               // behind the eye
        {{0, 0, -0.05}, {1, 0, -0.01}, std::nullopt},                       // between the eye and the near plane
    };
    for (const auto& c : cases) {
        auto clipped = clip_segment_to_near_plane(m, c.a, c.b);
        ASSERT_EQ(clipped.has_value(), c.expected.has_value()) << c.a.z << " " << c.b.z;
        if (!clipped) continue;
        for (auto [got, want] : {std::pair{clipped->a, c.expected->a}, std::pair{clipped->b, c.expected->b}}) {
            EXPECT_NEAR(got.x, want.x, 1e-9);
            EXPECT_NEAR(got.y, want.y, 1e-9);
            EXPECT_NEAR(got.z, want.z, 1e-9);
        }
        // Both ends of what is left project into the view.
        EXPECT_EQ(project_point_to_window({0, 0, 100, 100}, m, clipped->a).present, 1u);
        EXPECT_EQ(project_point_to_window({0, 0, 100, 100}, m, clipped->b).present, 1u);
    }
}

TEST(OverlayProjection, BezierSamplesCoverTheCurveWithOneEntryPerIndex) {
    const ViewportRect viewport{0, 0, 100, 100};
    const auto out = project_bezier_curve(viewport, perspective(), {0, 0, -5}, {1, 0, -5}, {2, 0, -5}, {3, 0, -5}, 4);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out.front(), project_point_to_window(viewport, perspective(), {0, 0, -5}));
    EXPECT_EQ(out.back(), project_point_to_window(viewport, perspective(), {3, 0, -5}));
    // Evenly spaced control points on a line give evenly spaced samples: t = 0.5 is x = 1.5.
    EXPECT_FLOAT_EQ(out[2].x, project_point_to_window(viewport, perspective(), {1.5, 0, -5}).x);
    // At least two pieces; a curve through the eye plane keeps absent entries for what does not project.
    const auto through = project_bezier_curve(viewport, perspective(), {0, 0, -1}, {0, 0, -1}, {0, 0, 1}, {0, 0, 1}, 0);
    ASSERT_EQ(through.size(), 3u);
    EXPECT_EQ(through[0].present, 1u);
    EXPECT_EQ(through[1].present, 0u);
    EXPECT_EQ(through[2].present, 0u);
}

TEST(OverlayProjection, ClipRangeDropsPointsBeyondTheFarPlaneWhileFiniteKeepsThem) {
    const ViewportRect viewport{10, 20, 100, 100};
    const std::vector<model::Vec3> points{{0, 0, -5}, {0, 0, -500}, {0, 0, 0}, {1, 1, 3}};
    // Finite: one entry per point; the point beyond the far plane (100) still has a position.
    const auto finite = project_points_to_viewport(viewport, perspective(), points);
    ASSERT_EQ(finite.size(), 4u);
    EXPECT_EQ(finite[0], (ProjectedPoint{1, 60.0f, 70.0f}));
    EXPECT_EQ(finite[1].present, 1u);
    EXPECT_EQ(finite[2].present, 0u);  // on the eye plane
    EXPECT_EQ(finite[3].present, 0u);  // behind the camera
    // Clip range: only the point inside the depth range, the others left out of the list.
    const auto in_range = projected_points_in_clip_range(viewport, perspective(), points);
    ASSERT_EQ(in_range.size(), 1u);
    EXPECT_EQ(in_range[0], finite[0]);
}

TEST(OverlayProjection, LinesArePolylinesOfScreenPointsCutWhereTheyPassTheCamera) {
    const ViewportRect viewport{0, 0, 100, 100};
    const DMat4 m = perspective();
    // In front, then through the eye to behind it and back in front: two runs, each ending on the near plane.
    const std::vector<model::Vec3> points{{-1, 0, -5}, {1, 0, -5}, {1, 0, 5}, {-1, 0, 5}, {-1, 0, -5}};
    const auto runs = project_line_to_window(viewport, m, points, false);
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].size(), 3u);
    const auto near_end = project_point_to_window(viewport, m, {1, 0, -0.1});
    EXPECT_FLOAT_EQ(runs[0][2].x, near_end.x);
    ASSERT_EQ(runs[1].size(), 2u);
    EXPECT_EQ(runs[1][1], (ScreenPoint{project_point_to_window(viewport, m, {-1, 0, -5}).x,
                                       project_point_to_window(viewport, m, {-1, 0, -5}).y}));
    // A visible closed ring is one run back to its start.
    const std::vector<model::Vec3> ring{{0, 0, -5}, {1, 0, -5}, {1, 1, -5}};
    const auto closed = project_line_to_window(viewport, m, ring, true);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].size(), 4u);
    EXPECT_EQ(closed[0].front(), closed[0].back());
    EXPECT_TRUE(project_line_to_window(viewport, m, std::vector<model::Vec3>{{0, 0, -5}}, false).empty());
}

TEST(MoveGizmo, PivotIsThePickOrTheMeanOfTheSelection) {
    model::DesignDatabase store;
    model::upsert_design_object(store, model::DesignPoint{model::ObjectId{1}, model::LayerId{1}, {2, 0, 0}, {}});
    model::DesignPolyline line;
    line.id = model::ObjectId{2};
    line.verts = {{{0, 0, 0}}, {{4, 0, 0}}, {{4, 4, 0}}};
    model::upsert_design_object(store, line);
    model::DesignText text;
    text.id = model::ObjectId{3};
    text.pos = {10, 0, 8};
    model::upsert_design_object(store, text);
    const std::vector<model::ItemKey> all{model::item_key(model::ObjectId{1}), model::item_key(model::ObjectId{2}),
                                          model::item_key(model::ObjectId{3}),
                                          model::item_key(model::TriangulationId{9})};
    EXPECT_EQ(move_gizmo_pivot(store, all, std::nullopt), (model::Vec3{4, 0.8, 1.6}));
    EXPECT_EQ(move_gizmo_pivot(store, {}, std::nullopt), std::nullopt);  // an empty selection: no gizmo
    EXPECT_EQ(move_gizmo_pivot(store, {}, MovePick{model::ObjectId{2}, 1, std::nullopt}), (model::Vec3{4, 0, 0}));
    EXPECT_EQ(move_gizmo_pivot(store, {}, MovePick{model::ObjectId{2}, 3, std::nullopt}), std::nullopt);
    EXPECT_EQ(move_gizmo_pivot(store, {}, MovePick{model::ObjectId{2}, std::nullopt, model::Vec3{1, 1, 1}}),
              (model::Vec3{1, 1, 1}));
    EXPECT_EQ(move_gizmo_pivot(store, {}, MovePick{model::ObjectId{1}, 0, std::nullopt}), (model::Vec3{2, 0, 0}));
    EXPECT_EQ(move_gizmo_pivot(store, all, MovePick{model::ObjectId{3}, std::nullopt, std::nullopt}), std::nullopt);
}

TEST(MoveGizmo, AnAxisAlongTheViewFadesAndThePlaneFacingTheViewerShows) {
    // Looking straight down: Z points at the viewer.
    ViewCamera camera = ViewCamera::initial(400, 400);
    camera.eye = {0, 0, 50};
    camera.target = {0, 0, 0};
    camera.view_distance = 20;
    const DMat4 m = camera_matrices(camera);
    const auto gizmo = project_move_gizmo(camera.viewport, m, camera, {0, 0, 0}, 1.5f);
    ASSERT_TRUE(gizmo.present);
    EXPECT_EQ(gizmo.pivot, (ProjectedPoint{1, 200.0f, 200.0f}));
    EXPECT_EQ(gizmo.axis_fade[0], 1.0f);
    EXPECT_EQ(gizmo.axis_fade[1], 1.0f);
    EXPECT_EQ(gizmo.axis_fade[2], 0.0f);
    EXPECT_EQ(gizmo.plane_fade[0], 1.0f);  // XY faces the viewer
    EXPECT_TRUE(gizmo.planes[0].present);
    EXPECT_EQ(gizmo.plane_fade[1], 0.0f);  // XZ and YZ are edge-on
    EXPECT_FALSE(gizmo.planes[1].present);
    // The axes are 80 × scale pixels long on screen.
    EXPECT_NEAR(std::hypot(gizmo.axis_ends[0].x - 200.0f, gizmo.axis_ends[0].y - 200.0f), 120.0, 1e-3);
    EXPECT_FLOAT_EQ(gizmo.pick_radius, 24.0f);
    EXPECT_FLOAT_EQ(gizmo.window_scale, 1.5f);
    EXPECT_NEAR(gizmo.drag_scale[0], 400.0 / 40.0, 1e-9);  // 20 world units of half-height over 200 pixels

    // Nothing there when the pivot is behind the camera; the empty gizmo is the neutral record.
    const auto behind = project_move_gizmo(camera.viewport, camera_matrices([&] {
                                               ViewCamera c = camera;
                                               c.perspective = true;
                                               c.near = 0.1;
                                               return c;
                                           }()),
                                           camera, {0, 0, 80}, 1.0f);
    EXPECT_FALSE(behind.present);
    EXPECT_EQ(behind.drag_scale, (std::array<double, 3>{1, 1, 1}));
    EXPECT_EQ(behind.unit_up, (std::array<double, 2>{0, 1}));
    EXPECT_EQ(behind.pick_radius, 0.0f);
    EXPECT_EQ(behind.window_scale, 1.0f);
}

TEST(ChamferPreview, TheRadiusIsLoweredToTheLargestThatFitsTheCorner) {
    ViewCamera camera = ViewCamera::initial(400, 400);
    camera.eye = {5, 2, 50};
    camera.target = {5, 2, 0};
    camera.view_distance = 20;
    const DMat4 m = camera_matrices(camera);
    // Edges of 10 and 4 at a right angle at vertex 1.
    const std::vector<model::PolyVertex> v{{{0, 0, 0}}, {{10, 0, 0}}, {{10, 4, 0}}, {{0, 4, 0}}};
    EXPECT_NEAR(chamfer_largest_radius(v, 1), 1.996, 1e-12);
    const auto preview = project_chamfer_preview(camera.viewport, m, v, true, 1, 1, 3.0);
    ASSERT_TRUE(preview.active);
    EXPECT_NEAR(preview.radius, 1.996, 1e-12);
    EXPECT_EQ(preview.outline.size(), 5u);
    EXPECT_EQ(preview.outline_lines.size(), 1u);
    EXPECT_FALSE(preview.refusal);
    ASSERT_TRUE(preview.edge_direction);
    EXPECT_NEAR((*preview.edge_direction)[0], 0.0, 1e-6);
    EXPECT_NEAR((*preview.edge_direction)[1], -1.0, 1e-6);  // towards (10, 4): up the screen
    ASSERT_TRUE(preview.drag_axis);
    EXPECT_NEAR(preview.drag_scale, 10.0, 1e-3);  // 10 pixels a metre
    EXPECT_EQ(preview.radius_handle.present, 1u);
    EXPECT_NEAR(preview.radius_handle.y, preview.corner.y - 19.96f, 1e-3);
    // A smaller setting is kept.
    EXPECT_EQ(project_chamfer_preview(camera.viewport, m, v, true, 1, 1, 0.5).radius, 0.5);
    // A parallel corner does not limit the radius.
    EXPECT_EQ(chamfer_largest_radius(std::vector<model::PolyVertex>{{{0, 0, 0}}, {{5, 0, 0}}, {{10, 0, 0}}, {{5, 5, 0}}}, 1),
              std::numeric_limits<double>::max());
}

TEST(ChamferPreview, OpenOrShortPolylinesAndArcCornersGetNoChamfer) {
    ViewCamera camera = ViewCamera::initial(100, 100);
    const DMat4 m = camera_matrices(camera);
    const std::vector<model::PolyVertex> v{{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}};
    EXPECT_FALSE(project_chamfer_preview(camera.viewport, m, v, false, 1, 4, 0.1).active);
    EXPECT_FALSE(project_chamfer_preview(camera.viewport, m, v, true, 3, 4, 0.1).active);
    EXPECT_FALSE(project_chamfer_preview(camera.viewport, m, std::vector<model::PolyVertex>(v.begin(), v.begin() + 2),
                                         true, 1, 4, 0.1)
                     .active);
    auto arc = v;
    arc[0].bulge = 0.5;
    const auto refused = project_chamfer_preview(camera.viewport, m, arc, true, 1, 4, 0.1);
    ASSERT_TRUE(refused.active);
    ASSERT_TRUE(refused.refusal);
    EXPECT_EQ(refused.outline.size(), 3u);  // the polyline as it is
}

}  // namespace
}  // namespace vantric::rendering::graphics
