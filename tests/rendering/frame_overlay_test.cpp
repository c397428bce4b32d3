// The overlay information the interface gets each frame and the scene viewport it hands back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rendering/graphics/frame_overlay.h"

namespace vantric::rendering::graphics {
namespace {

TEST(SceneViewport, TheInterfaceRectangleInPointsBecomesPixelsWithItsEdgeCases) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float left, top, right, bottom, ppp;
        ViewportRect expected;
    };
    // Origin and size are rounded separately: in the halves case the width is 2.5 points and
    // becomes 3, although the rounded edges 1 and 3 are only 2 apart. A size that rounds to zero
    // is raised to 1. With a negative origin the width stays 15, so the right edge moves from 10
    // to 15.
    const Case cases[] = {
        {"plain", 283, 57, 1277, 745, 1.0f, {283, 57, 994, 688}},
        {"scaled by two", 10.25f, 20, 110.25f, 70, 2.0f, {21, 40, 200, 100}},
        {"halves round away from zero", 0.5f, 1.5f, 3.0f, 4.0f, 1.0f, {1, 2, 3, 3}},
        {"a 0.2-point sliver is one pixel wide", 10, 10, 10.2f, 50, 1.0f, {10, 10, 1, 40}},
        {"the empty rectangle gives the surface", inf, inf, -inf, -inf, 1.0f, {0, 0, 1280, 800}},
        {"inverted", 100, 100, 50, 200, 1.0f, {0, 0, 1280, 800}},
        {"not finite", nan, 0, 10, 10, 1.0f, {0, 0, 1280, 800}},
        {"negative origin saturates at 0", -5, -5, 10, 10, 1.0f, {0, 0, 15, 15}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene_viewport_from_points(c.left, c.top, c.right, c.bottom, c.ppp, 1280, 800), c.expected) << c.what;
    EXPECT_EQ(scene_viewport_from_points(inf, inf, -inf, -inf, 1.0f, 0, 0), (ViewportRect{0, 0, 1, 1}))
        << "a surface of zero size counts as 1";
    // Twice 3e9 exceeds 32 bits, so the width stops at the largest value. The surface here is 1 by
    // 1, which shows that the result is not cut to the surface.
    EXPECT_EQ(scene_viewport_from_points(0, 0, 3e9f, 10, 2.0f, 1, 1).width, 4294967295u);
}

TEST(FrameOverlay, CursorDirectionsAndPixelSizeFollowTheCamera) {
    ViewCamera camera;
    camera.eye = {0, 0, 10};
    camera.target = {0, 0, 0};
    camera.up = {0, 1, 0};
    camera.perspective = false;
    camera.view_distance = 50.0;
    camera.aspect = 2.0;
    // The viewport's shape, 800 by 400, matches the aspect of 2 set above.
    const ViewportRect viewport{100, 20, 800, 400};
    camera.viewport = viewport;

    // The cursor sits on the camera's target, so it projects to the middle of the viewport. The
    // result is in surface pixels, offset included: 100 + 400 and 20 + 200.
    const FrameOverlayInfo at_target = frame_overlay_info(camera, viewport, DVec3{0, 0, 0});
    ASSERT_TRUE(at_target.cursor_screen);
    EXPECT_NEAR((*at_target.cursor_screen)[0], 500.0f, 1e-3f);
    EXPECT_NEAR((*at_target.cursor_screen)[1], 220.0f, 1e-3f);
    EXPECT_NEAR(at_target.view_forward[2], -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(at_target.view_up[1], 1.0f);
    ASSERT_TRUE(at_target.metres_per_pixel);
    // In an orthographic view the view distance is half the visible height, so 100 units spread
    // over 400 pixels give 0.25.
    EXPECT_DOUBLE_EQ(*at_target.metres_per_pixel, 100.0 / 400.0);

    // Without a cursor position there is no screen position to report.
    EXPECT_FALSE(frame_overlay_info(camera, viewport, std::nullopt).cursor_screen);
    // Eye on the target: the direction comes from yaw and pitch.
    camera.eye = camera.target;
    camera.yaw = 0.0;
    camera.pitch = 0.0;
    const FrameOverlayInfo degenerate = frame_overlay_info(camera, viewport, std::nullopt);
    EXPECT_NEAR(degenerate.view_forward[0], 1.0f, 1e-6f);
    camera.perspective = true;
    // Under perspective the size of a pixel depends on depth, so no single value is given.
    EXPECT_FALSE(frame_overlay_info(camera, viewport, std::nullopt).metres_per_pixel);
}

TEST(ViewAnchor, WhileTheStartScreenShowsAViewportMovePansTheCameraOnceAndThenNeverAgain) {
    ViewCamera camera;
    camera.perspective = false;
    camera.eye = {0, 0, 10};
    camera.target = {0, 0, 0};
    camera.up = {0, 1, 0};
    camera.view_distance = 100.0;
    camera.viewport = {0, 0, 1000, 500};
    camera.aspect = 2.0;
    // The anchor holds the surface's centre minus the viewport's centre, in pixels, and starts at
    // zero for a centred viewport.
    std::optional<std::array<double, 2>> anchor = std::array<double, 2>{0.0, 0.0};
    // Centred: nothing to do.
    keep_view_anchored(anchor, camera, 1000, 500, {0, 0, 1000, 500}, true);
    EXPECT_DOUBLE_EQ(camera.eye.x, 0.0);
    // The panels settle and the viewport's centre moves 120 pixels to the right.
    keep_view_anchored(anchor, camera, 1000, 500, {240, 0, 760, 500}, true);
    ASSERT_TRUE(anchor);
    // The viewport's centre is 240 + 380 = 620 and the surface's is 500, which gives -120.
    EXPECT_DOUBLE_EQ((*anchor)[0], -120.0);
    const DVec3 panned = camera.eye;
    EXPECT_NE(panned.x, 0.0);
    // Eye and target move together, so the pan leaves the view direction unchanged.
    EXPECT_DOUBLE_EQ(camera.target.x - camera.eye.x, 0.0);
    // The same place again leaves the camera alone; half a pixel is already a move.
    keep_view_anchored(anchor, camera, 1000, 500, {240, 0, 760, 500}, true);
    // The comparison is exact, so repeated calls with an unchanged viewport must not let the
    // camera drift.
    EXPECT_EQ(camera.eye, panned);
    // The viewport still gives -120, only 0.3 pixels from this anchor and below the half-pixel
    // threshold.
    std::optional<std::array<double, 2>> near_anchor = std::array<double, 2>{-120.3, 0.0};
    ViewCamera still = camera;
    keep_view_anchored(near_anchor, still, 1000, 500, {240, 0, 760, 500}, true);
    EXPECT_EQ(still.eye, panned) << "0.3 pixels from the anchor";
    // The first frame without the start screen ends the anchoring for good.
    keep_view_anchored(anchor, camera, 1000, 500, {0, 0, 1000, 500}, false);
    // The empty anchor is what records that anchoring has ended.
    EXPECT_FALSE(anchor);
    // The start screen flag is true again and the centre has moved to 650, yet an empty anchor is
    // not set anew and the camera stays where the one pan left it.
    keep_view_anchored(anchor, camera, 1000, 500, {300, 0, 700, 500}, true);
    EXPECT_EQ(camera.eye, panned);
}

}  // namespace
}  // namespace vantric::rendering::graphics
