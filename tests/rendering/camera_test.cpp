/*
 * Checks the camera maths against values worked out by hand: projection and view matrices, view
 * direction, depth ranges, projected boxes, frustum culling, motion detection, panning and
 * viewport changes. The tests mostly start from ViewCamera::initial, set a few fields and pass the
 * camera or its matrix to the function under test. Matrices are built in double precision, and the
 * box, frustum and axis tests narrow them to float first. Depth is reversed throughout, 1 at the
 * near plane and 0 at the far one. The motion test depends on call order, because
 * interaction_scale records the last interaction in the camera it is given.
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "rendering/graphics/camera.h"

namespace vantric::rendering::graphics {
namespace {

// Applies the matrix and divides by w, so one helper serves both projections. The point must not
// lie in the plane of a perspective eye, where w is 0.
std::array<double, 3> ndc(const DMat4& m, DVec3 p) {
    auto c = m.apply(p);
    return {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
}

TEST(CameraProjection, DepthIsReversedInBothProjections) {
    for (bool perspective : {true, false}) {
        const ProjectionParams p{.aspect = 1.5, .clip_near = 2.0, .clip_far = 50.0, .ortho_half_height = 3.0,
                                 .vertical_fov = 0.8, .perspective = perspective};
        const DMat4 m = camera_projection_matrix(p);
        EXPECT_NEAR(ndc(m, {0, 0, -2.0})[2], 1.0, 1e-12) << perspective;   // near plane
        EXPECT_NEAR(ndc(m, {0, 0, -50.0})[2], 0.0, 1e-12) << perspective;  // far plane
        // The end points alone would not catch a curve that bends the wrong way between them.
        // Orthographic depth is linear, 40/48 against 30/48; perspective gives 2·40/(10·48) =
        // 0.167 against 2·30/(20·48) = 0.0625.
        EXPECT_GT(ndc(m, {0, 0, -10.0})[2], ndc(m, {0, 0, -20.0})[2]);    // nearer is larger
    }
    // Orthographic extent: half-height 3, half-width aspect × 3.
    const DMat4 ortho = camera_projection_matrix(
        {.aspect = 1.5, .clip_near = 2.0, .clip_far = 50.0, .ortho_half_height = 3.0, .vertical_fov = 0.8});
    EXPECT_NEAR(ndc(ortho, {4.5, 3.0, -10})[0], 1.0, 1e-12);
    EXPECT_NEAR(ndc(ortho, {4.5, 3.0, -10})[1], 1.0, 1e-12);
}

TEST(CameraView, InitialCameraLooksStraightDownOnTheOrigin) {
    const ViewCamera camera = ViewCamera::initial(0, 0);  // a minimised window: 1 x 1
    EXPECT_EQ(camera.viewport.width, 1u);
    EXPECT_EQ(camera.aspect, 1.0);
    CameraUniform u;
    compute_camera_view(u, camera, camera.projection(), {0, 0, 0}, 1.0);
    EXPECT_EQ(u.cam_forward, (Vec4{0, 0, -1, 0}));
    EXPECT_EQ(u.cam_position, (Vec4{0, 0, 10, 0}));
    const DMat4 m = camera_matrices(camera);
    auto origin = ndc(m, {0, 0, 0});
    EXPECT_NEAR(origin[0], 0.0, 1e-12);
    EXPECT_NEAR(origin[1], 0.0, 1e-12);
    // Orthographic depth is (far − distance) / (far − near). The origin is 10 from the eye and the
    // range spans 20000, which gives 0.4995.
    EXPECT_NEAR(origin[2], (10000.0 - 10.0) / 20000.0, 1e-12);
    auto corner = ndc(m, {1, 1, 0});  // half-height 1: +Y is the top edge
    EXPECT_NEAR(corner[0], 1.0, 1e-12);
    EXPECT_NEAR(corner[1], 1.0, 1e-12);
    // The inverse undoes the matrix.
    auto inverse = m.inverse();
    // Stops the test here when there is no inverse, since the next statement dereferences the
    // optional.
    ASSERT_TRUE(inverse);
    auto back = (*inverse * m).apply({3, -2, 7});
    EXPECT_NEAR(back[0], 3.0, 1e-9);
    EXPECT_NEAR(back[2], 7.0, 1e-9);
}

TEST(CameraView, SceneOriginAndVerticalScaleEnterTheMatrix) {
    ViewCamera camera = ViewCamera::initial(100, 100);
    camera.eye = {1000, 2000, 60};
    camera.target = {1000, 2000, 50};
    camera.scene_origin = {1000, 2000, 50};
    camera.vertical_scale = 2.0;
    CameraUniform u;
    compute_camera_view(u, camera, camera.projection(), camera.scene_origin, camera.vertical_scale);
    // The eye is taken relative to the scene origin, 60 − 50 = 10, and is not multiplied by the
    // vertical scale of 2. Only scene heights are exaggerated.
    EXPECT_EQ(u.cam_position, (Vec4{0, 0, 10, 0}));
    const DMat4 m = camera_matrices(camera);
    // World z = 52.5, 2.5 above the origin, is drawn 5 above it: depth of distance 5 from the eye.
    EXPECT_NEAR(ndc(m, {1000, 2000, 52.5})[2], (10000.0 - 5.0) / 20000.0, 1e-12);
    // Eye on the target: the direction comes from yaw and pitch.
    const DVec3 d = view_direction({1, 1, 1}, {1, 1, 1}, 0.0, -1.5707963267948966);
    EXPECT_NEAR(d.z, -1.0, 1e-12);
}

}  // namespace
}  // namespace vantric::rendering::graphics

namespace vantric::rendering::graphics {
namespace {

// Keeps w undivided, so a test can also check that an orthographic matrix leaves it at 1.
std::array<double, 4> clip(const DMat4& m, DVec3 p) { return m.apply(p); }

TEST(CameraProjection, TheWorkedDepthsOfBothProjections) {
    // Perspective, 90° field of view, aspect 1, near 1, far 101.
    const DMat4 perspective = camera_projection_matrix(
        {.aspect = 1.0, .clip_near = 1.0, .clip_far = 101.0, .vertical_fov = std::numbers::pi / 2, .perspective = true});
    struct Case {
        double view_z, depth;
    };
    // Perspective depth at distance d is near·(far − d) / (d·(far − near)). Halfway, at d = 51,
    // that is 1·50 / (51·100), already below 0.01: most of the depth values belong to what is
    // close to the eye.
    for (const Case c : {Case{-1.0, 1.0}, Case{-101.0, 0.0}, Case{-51.0, 50.0 / 5100.0}}) {
        const auto k = clip(perspective, {0, 0, c.view_z});
        EXPECT_NEAR(k[2] / k[3], c.depth, 1e-15) << c.view_z;
    }
    // Orthographic, half-height 10, aspect 2, near 0, far 100: view (20, −10, −50) → clip (1, −1, 0.5, 1).
    const DMat4 ortho = camera_projection_matrix({.aspect = 2.0, .clip_near = 0.0, .clip_far = 100.0, .ortho_half_height = 10.0});
    // Exact equality works because each step is representable: 20/(2·10) = 1, −10/10 = −1 and (100
    // − 50)/100 = 0.5.
    EXPECT_EQ(clip(ortho, {20, -10, -50}), (std::array<double, 4>{1.0, -1.0, 0.5, 1.0}));
}

TEST(CameraProjection, ViewDirectionFallsBackToYawAndPitch) {
    const DVec3 down = view_direction({4, 5, 6}, {4, 5, 6}, 0.0, -std::numbers::pi / 2);
    // The cosine of the double nearest π/2 is about 6e-17 rather than 0, so x needs a tolerance,
    // while the sine rounds to exactly −1.
    EXPECT_NEAR(down.x, 0.0, 1e-16);
    EXPECT_EQ(down.z, -1.0);
    EXPECT_TRUE(looks_straight_down(down));
    EXPECT_FALSE(looks_straight_down(view_direction({0, 0, 0}, {0.01, 0, -1}, 0, 0)));
    // A separation whose square is just above 2^-52 still counts.
    const DVec3 east = view_direction({0, 0, 0}, {1.5e-8, 0, 0}, 0.0, -1.0);
    // 1.5e-8 squared is 2.25e-16, against 2.22e-16 for the limit. Had the fallback been used, the
    // pitch of −1 would have given the direction a downward part.
    EXPECT_EQ(east, (DVec3{1, 0, 0}));
}

TEST(CameraProjection, BoundsDepthExaggeratesAboutTheOrigin) {
    DepthView view{{0, 0, 200}, {0, 0, 0}, 0, 0, {0, 0, 100}, 2.0};
    // Looking down from z = 200: a corner at z = 110 is measured at 120, one at 90 at 80.
    const DepthRange range = bounds_depth_range_along_view(view, {-5, -5, 90}, {5, 5, 110});
    // The eye stays at 200 while the corners are stretched about z = 100: 200 − 120 = 80 for the
    // top and 200 − 80 = 120 for the bottom.
    EXPECT_DOUBLE_EQ(range.min, 80.0);
    EXPECT_DOUBLE_EQ(range.max, 120.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Corners that are not numbers contribute nothing, which leaves an inverted range. Merging it
    // with a real range by min and max gives the real range back.
    const DepthRange none = bounds_depth_range_along_view(view, {nan, 0, 0}, {nan, 0, 0});
    EXPECT_EQ(none.min, std::numeric_limits<double>::infinity());
    EXPECT_EQ(none.max, -std::numeric_limits<double>::infinity());
}

// A 100 × 100 viewport looking down on −1..1 with orthographic depth near −10, far 10 (eye at z = 10).
Mat4 unit_view() {
    ViewCamera camera = ViewCamera::initial(100, 100);
    // Near and far are distances from the eye at z = 10, so world z = 10 has depth 1 and z = −10
    // has depth 0.
    camera.near = 0.0;
    camera.far = 20.0;
    return camera_matrices(camera).to_f32();
}

TEST(CameraProjection, BoxesProjectToPixelRectanglesWithAMargin) {
    const Mat4 m = unit_view();
    struct Case {
        const char* name;
        Vec3 lo, hi;
        std::optional<PixelRect> rect;
    };
    // Rectangles are x, y, width, height, with y running down. The centred square covers pixels 25
    // to 75; a pixel of margin on each side makes it 24 to 76, hence 52 wide. In the last row the
    // right edge falls at −0.5, the margin moves it to 0.5, and rounding outwards leaves one
    // column.
    const std::vector<Case> cases{
        {"the whole view", {-1, -1, 0}, {1, 1, 0}, PixelRect{0, 0, 100, 100}},
        {"beyond the whole view", {-5, -5, 0}, {5, 5, 0}, PixelRect{0, 0, 100, 100}},
        {"a centred square", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, PixelRect{24, 24, 52, 52}},
        {"ends a pixel or more left of the view", {-1.5f, 0, 0}, {-1.04f, 0.1f, 0}, PixelRect{0, 44, 0, 7}},
        {"ends less than a pixel left of it", {-1.5f, 0, 0}, {-1.01f, 0.1f, 0}, PixelRect{0, 44, 1, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(projected_box_pixel_rect(m, c.lo, c.hi, 100.0f, 100.0f), c.rect);
        // A rectangle of zero width is still a value. Absence is kept for boxes that cannot be
        // projected, and both functions must agree on it.
        EXPECT_EQ(project_box_ndc_bounds(m, c.lo, c.hi).has_value(), c.rect.has_value());
    }
    // A perspective view from z = 10: a box reaching above the eye has no bounds.
    ViewCamera camera = ViewCamera::initial(100, 100);
    camera.perspective = true;
    camera.near = 1.0;
    camera.far = 100.0;
    const Mat4 p = camera_matrices(camera).to_f32();
    EXPECT_TRUE(projected_box_pixel_rect(p, {-1, -1, 0}, {1, 1, 5}, 100.0f, 100.0f));
    // The top at z = 12 is behind the eye at z = 10, where w changes sign and dividing by it would
    // mirror the corners. The box ending at z = 5 stays wholly in front.
    EXPECT_FALSE(project_box_ndc_bounds(p, {-1, -1, 0}, {1, 1, 12}));
    EXPECT_FALSE(projected_box_pixel_rect(p, {-1, -1, 0}, {1, 1, 12}, 100.0f, 100.0f));
}

TEST(CameraProjection, FrustumPlanesCullBoxesAndTouchingCounts) {
    const Mat4 m = unit_view();
    const FrustumPlanes planes = frustum_planes(m);
    struct Case {
        const char* name;
        Vec3 lo, hi;
        bool inside;
    };
    // The view spans −1 to 1 in x and y and −10 to 10 in z. A box is culled only when it lies
    // strictly outside a plane, so x = 1 is kept and 1.01 is not. Comparisons with NaN are false,
    // yet such a box must still count as outside.
    const std::vector<Case> cases{
        {"inside", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, true},
        {"straddling the right edge", {0.9f, 0, 0}, {3, 0.5f, 0}, true},
        {"touching the right edge", {1, 0, 0}, {3, 0.5f, 0}, true},
        {"right of the view", {1.01f, 0, 0}, {3, 0.5f, 0}, false},
        {"beyond the far plane", {-0.5f, -0.5f, -10.5f}, {0.5f, 0.5f, -10.1f}, false},
        {"in front of the near plane", {-0.5f, -0.5f, 10.1f}, {0.5f, 0.5f, 11}, false},
        {"not a number", {std::nanf(""), 0, 0}, {std::nanf(""), 0, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(aabb_in_frustum(planes, c.lo, c.hi), c.inside) << c.name;
}

TEST(CameraProjection, CameraAxesComeFromTheInverseAndDegenerateToZero) {
    const CameraAxes axes = camera_right_up_axes(unit_view());
    EXPECT_NEAR(axes.right[0], 1.0f, 1e-6f);
    EXPECT_NEAR(axes.up[1], 1.0f, 1e-6f);
    // With no inverse to read the axes from, both come back as zero vectors instead of NaN, so a
    // caller cannot assume unit length.
    const CameraAxes none = camera_right_up_axes(Mat4{});  // singular
    EXPECT_EQ(none.right, (Vec3{0, 0, 0}));
    EXPECT_EQ(none.up, (Vec3{0, 0, 0}));
}

TEST(CameraFrame, MotionKeepsFramesComingAndTheRenderScaleLow) {
    using namespace std::chrono_literals;
    // One time point serves the whole test, so the hold time is checked to the millisecond without
    // waiting.
    const auto now = CameraClock::now();
    ViewCamera camera = ViewCamera::initial(100, 100);
    EXPECT_FALSE(camera_motion_active(camera));
    EXPECT_EQ(interaction_scale(camera, 4, now), 1.0f);
    // Asking for the scale of an idle camera must not record an interaction, or the scale would
    // drop with nothing moving.
    EXPECT_FALSE(camera.last_interaction);

    struct Case {
        const char* name;
        void (*poke)(ViewCamera&);
    };
    // Each row sets one source of motion. There is no threshold, so a velocity of 1e-30 counts,
    // and NaN counts too because it differs from zero.
    const Case cases[] = {
        {"pan", [](ViewCamera& c) { c.pending_pan[1] = 1; }},
        {"orbit", [](ViewCamera& c) { c.pending_orbit[0] = -2; }},
        {"zoom", [](ViewCamera& c) { c.pending_zoom = 100; }},
        {"NaN zoom", [](ViewCamera& c) { c.pending_zoom = std::nan(""); }},
        {"look", [](ViewCamera& c) { c.look_delta[0] = 1; }},
        {"velocity", [](ViewCamera& c) { c.velocity.z = 1e-30; }},
        {"animation", [](ViewCamera& c) { c.animation = ViewAnimation{}; }},
        {"a held fly key", [](ViewCamera& c) { c.fly_keys.down = true; }},
        {"a held slice key", [](ViewCamera& c) { c.slice = SliceController{}, c.slice->keys.turn_left = true; }},
        {"a slice pan", [](ViewCamera& c) { c.slice = SliceController{}, c.slice->pending_pan[0] = 3; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps one source of motion from hiding a failure in the next.
        ViewCamera moving = camera;
        c.poke(moving);
        EXPECT_TRUE(camera_motion_active(moving)) << c.name;
    }
    // The fast key only modifies a movement; held alone it moves nothing and must not keep frames
    // coming.
    ViewCamera shift_only = camera;
    shift_only.fly_keys.fast = true;
    EXPECT_FALSE(camera_motion_active(shift_only));

    // Divisor 0 behaves as 1, 100 as 64; the scale holds for 150 ms after the last motion.
    ViewCamera dragging = camera;
    dragging.drag_button = NavigationButton{NavigationButtonKind::Right, 0};
    EXPECT_EQ(interaction_scale(dragging, 0, now), 1.0f);
    EXPECT_EQ(interaction_scale(dragging, 100, now), 1.0f / 64.0f);
    EXPECT_EQ(dragging.last_interaction, now);
    // From here on, only the recorded time can lower the scale.
    dragging.drag_button.reset();
    // This call must not renew the recorded time. If it did, the next one, 1 ms later, would still
    // return 0.25.
    EXPECT_EQ(interaction_scale(dragging, 4, now + 149ms), 0.25f);
    EXPECT_EQ(interaction_scale(dragging, 4, now + 150ms), 1.0f);
    EXPECT_EQ(interaction_scale(dragging, 4, now - 1ms), 0.25f);  // a clock that reads earlier
    ViewCamera middle = camera;
    // Holding the middle button is not motion by itself, unlike the right button above.
    middle.drag_button = NavigationButton{NavigationButtonKind::Middle, 0};
    EXPECT_EQ(interaction_scale(middle, 4, now), 1.0f);

    CameraUniform uniform;
    uniform.viewport = {640, 480, 0, 0};
    dragging.pending_zoom = 5;
    update_camera_uniform(uniform, dragging, 2, now);
    // The size set beforehand passes through unchanged, and the last component is the render
    // scale, 1/2 for divisor 2.
    EXPECT_EQ(uniform.viewport, (Vec4{640, 480, 1.0f, 0.5f}));
}

TEST(CameraFrame, PanningMovesTheSceneWithThePointerInPlanViewOnly) {
    ViewCamera camera = ViewCamera::initial(200, 100);
    // Half the view's height is 50 units, so 100 units fill 100 pixels.
    camera.view_distance = 50.0;  // 1 world unit a pixel
    const ViewCamera before = camera;
    pan_camera_by_pixels(camera, 0.0, 0.0);
    EXPECT_EQ(camera.eye, before.eye);
    pan_camera_by_pixels(camera, 10.0, -4.0);  // the scene moves right and up: the camera left and down
    EXPECT_EQ(camera.eye, (DVec3{-10.0, -4.0, 10.0}));
    // Eye and target shift by the same amount, which keeps the view direction and the height.
    EXPECT_EQ(camera.target, (DVec3{-10.0, -4.0, 0.0}));
    camera.perspective = true;
    pan_camera_by_pixels(camera, 10.0, -4.0);
    // In perspective the call leaves the camera as it was.
    EXPECT_EQ(camera.target, (DVec3{-10.0, -4.0, 0.0}));
}

TEST(CameraFrame, TheViewportSetsTheAspect) {
    ViewCamera camera;
    set_camera_viewport(camera, {10, 20, 1600, 0});
    // A height of 0 is raised to 1, so the aspect is 1600/1 and not a division by zero.
    EXPECT_EQ(camera.viewport, (ViewportRect{10, 20, 1600, 1}));
    EXPECT_EQ(camera.aspect, 1600.0);
}

}  // namespace
}  // namespace vantric::rendering::graphics
