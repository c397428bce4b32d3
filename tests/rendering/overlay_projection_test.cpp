#include <cmath>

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
    EXPECT_TRUE(project_world_to_viewport(perspective(), {1, 1, 5}, 100, 100).has_value());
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
    std::vector<ProjectedPoint> out;
    BezierSampleContext context{&out, 4, {0, 0, 100, 100}, perspective(), {0, 0, -5}, {1, 0, -5}, {2, 0, -5}, {3, 0, -5}};
    for (std::uint32_t i = 0; i <= 4; ++i) project_bezier_sample(context, i);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out.front(), project_point_to_window(context.viewport, context.view_projection, context.p0));
    EXPECT_EQ(out.back(), project_point_to_window(context.viewport, context.view_projection, context.p3));
    // Evenly spaced control points on a line give evenly spaced samples: t = 0.5 is x = 1.5.
    EXPECT_FLOAT_EQ(out[2].x, project_point_to_window(context.viewport, context.view_projection, {1.5, 0, -5}).x);

    // A curve through the eye plane keeps an absent entry for the sample that does not project.
    out.clear();
    BezierSampleContext through{&out, 2, {0, 0, 100, 100}, perspective(), {0, 0, -1}, {0, 0, -1}, {0, 0, 1}, {0, 0, 1}};
    for (std::uint32_t i = 0; i <= 2; ++i) project_bezier_sample(through, i);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].present, 1u);
    EXPECT_EQ(out[1].present, 0u);
    EXPECT_EQ(out[2].present, 0u);
}

}  // namespace
}  // namespace vantric::rendering::graphics
