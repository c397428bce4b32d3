#include "rendering/graphics/camera_navigation.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "rendering/graphics/viewport_projection.h"

namespace vantric::rendering::graphics {
namespace {

using namespace std::chrono_literals;

constexpr double kPi = std::numbers::pi;
constexpr NavigationButton kLeft{NavigationButtonKind::Left, 0};
constexpr NavigationButton kRight{NavigationButtonKind::Right, 0};
constexpr NavigationButton kMiddle{NavigationButtonKind::Middle, 0};

void expect_near(DVec3 actual, DVec3 expected, double tolerance = 1e-12) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A plan camera 100 above the origin, looking down with north up, 100 × 100 viewport, cursor centred.
ViewCamera plan_camera() {
    ViewCamera camera = ViewCamera::initial(100, 100);
    camera.eye = {0, 0, 100};
    camera.view_distance = 100;
    camera.cursor = {50, 50};
    camera.yaw = kPi / 2;
    camera.pitch = -kPi / 2;
    return camera;
}

// Looking north from the south, horizontally.
ViewCamera north_camera() {
    ViewCamera camera = ViewCamera::initial(100, 100);
    camera.eye = {0, -10, 0};
    camera.target = {0, 0, 0};
    camera.up = {0, 0, 1};
    camera.view_distance = 10;
    camera.yaw = kPi / 2;
    camera.pitch = 0;
    return camera;
}

TEST(CameraInput, TheWheelFeedsTheCameraOfItsMode) {
    const auto now = CameraClock::now();
    ViewCamera camera = plan_camera();
    camera.animation = ViewAnimation{};
    feed_wheel(camera, {true, 2.0}, now);
    feed_wheel(camera, {false, -30.0}, now);
    EXPECT_EQ(camera.pending_zoom, 170.0);
    EXPECT_FALSE(camera.animation);
    EXPECT_EQ(camera.last_interaction, now);

    camera.fly = true;
    feed_wheel(camera, {true, 2.0}, now);
    EXPECT_DOUBLE_EQ(camera.fly_speed, 232.0 * 1.5625);
    feed_wheel(camera, {false, -50.0}, now);  // pixels count a hundredth of a line
    EXPECT_DOUBLE_EQ(camera.fly_speed, 232.0 * 1.5625 / std::sqrt(1.25));
    feed_wheel(camera, {true, 1000.0}, now);
    EXPECT_EQ(camera.fly_speed, 1e9);
    feed_wheel(camera, {true, -1000.0}, now);
    EXPECT_EQ(camera.fly_speed, 0.01);
    EXPECT_EQ(camera.pending_zoom, 170.0);

    camera.slice = SliceController{};
    feed_wheel(camera, {true, -1.0}, now);
    EXPECT_EQ(camera.slice->pending_zoom, -100.0);
    EXPECT_EQ(camera.fly_speed, 0.01);
}

TEST(CameraInput, ButtonsPointerAndRawMotionFeedTheirDrag) {
    ViewCamera camera = plan_camera();
    // Plan mode: a right press is not a drag by itself; Left and Middle take a free drag button.
    press_navigation_button(camera, kRight);
    EXPECT_FALSE(camera.drag_button);
    press_navigation_button(camera, kMiddle);
    press_navigation_button(camera, kLeft);
    EXPECT_EQ(camera.drag_button, kMiddle);
    EXPECT_TRUE(feed_raw_motion(camera, 3, 2));
    EXPECT_EQ(camera.pending_pan, (std::array<double, 2>{-3, 2}));
    release_navigation_button(camera, kLeft);
    EXPECT_EQ(camera.drag_button, kMiddle);
    release_navigation_button(camera, kMiddle);
    EXPECT_FALSE(camera.drag_button);
    EXPECT_FALSE(feed_raw_motion(camera, 3, 2));

    // An orbit drag accumulates the pointer's motion; a Right release ends it with its pivot.
    begin_orbit_about(camera, {1, 2, 3});
    camera.animation = ViewAnimation{};
    EXPECT_TRUE(feed_cursor_moved(camera, {58, 45}));
    EXPECT_FALSE(camera.animation);
    EXPECT_EQ(camera.pending_orbit, (std::array<double, 2>{8, -5}));
    release_navigation_button(camera, kRight);
    EXPECT_FALSE(camera.drag_button);
    EXPECT_FALSE(camera.orbit_pivot);
    EXPECT_FALSE(camera.pivot_marker);
    EXPECT_FALSE(feed_cursor_moved(camera, {70, 45}));
    EXPECT_EQ(camera.cursor, (std::array<float, 2>{70, 45}));

    // Fly mode: Right takes the drag over, starts still and looks with raw motion.
    set_fly_mode(camera, true);
    press_navigation_button(camera, kLeft);
    camera.velocity = {1, 1, 1};
    camera.fly_keys.forward = true;
    press_navigation_button(camera, kRight);
    EXPECT_EQ(camera.drag_button, kRight);
    EXPECT_TRUE(camera.skip_next_step);
    EXPECT_EQ(camera.velocity, (DVec3{}));
    EXPECT_FALSE(camera.fly_keys.forward);
    EXPECT_TRUE(wants_pointer_lock(camera));
    EXPECT_TRUE(feed_raw_motion(camera, -4, 6));
    EXPECT_EQ(camera.look_delta, (std::array<double, 2>{-4, 6}));
    record_fly_key(camera, FlyKey::Up, true);
    release_navigation_input(camera);  // focus lost
    EXPECT_FALSE(camera.drag_button);
    EXPECT_EQ(camera.look_delta, (std::array<double, 2>{0, 0}));
    EXPECT_FALSE(camera.fly_keys.up);
    EXPECT_FALSE(camera.skip_next_step);
    EXPECT_FALSE(wants_pointer_lock(camera));
}

TEST(CameraInput, SliceKeysNeedTheSliceView) {
    ViewCamera camera = plan_camera();
    record_slice_key(camera, SliceKey::Forward, true);
    EXPECT_FALSE(camera.slice);
    enter_slice_view(camera, {0, 0, 0}, {1, 0}, 10, 1);
    record_slice_key(camera, SliceKey::TurnRight, true);
    EXPECT_TRUE(camera.slice->keys.turn_right);
    press_navigation_button(camera, kMiddle);
    EXPECT_TRUE(feed_raw_motion(camera, 2, 1));
    EXPECT_EQ(camera.slice->pending_pan, (std::array<double, 2>{-2, 1}));
    EXPECT_EQ(camera.pending_pan, (std::array<double, 2>{0, 0}));
    release_navigation_input(camera);
    EXPECT_FALSE(camera.slice->keys.turn_right);
}

TEST(CameraPlanStep, WheelZoomStepsAreFactorsOfOnePointFive) {
    struct Case {
        const char* name;
        double units;
        double distance;
    };
    const std::vector<Case> cases{
        {"one line in", 100, 100 / 1.5},
        {"one line out", -100, 150},
        {"ten lines out grow linearly", -1000, 600},
        {"a huge zoom in stops 1e-4 short of the target", 1e9, 1e-4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewCamera camera = plan_camera();
        camera.pending_zoom = c.units;
        advance_camera(camera, 16ms);
        EXPECT_NEAR(length(camera.target - camera.eye), c.distance, 1e-12 * std::fmax(c.distance, 1.0));
        EXPECT_NEAR(camera.view_distance, c.distance, 1e-12 * std::fmax(c.distance, 1.0));
        EXPECT_EQ(camera.pending_zoom, 0.0);
    }
    // Towards the cursor: the world point under the cursor stays under it.
    ViewCamera camera = plan_camera();
    camera.cursor = {75, 25};
    const auto before = cursor_world_position(camera, 0.0);
    camera.pending_zoom = 100;
    advance_camera(camera, 16ms);
    const auto after = cursor_world_position(camera, 0.0);
    ASSERT_TRUE(before && after);
    expect_near(*after, *before, 1e-9);
}

TEST(CameraPlanStep, OrbitingStopsAtThePoles) {
    ViewCamera camera = north_camera();
    camera.pending_orbit = {0, -10000};  // far up
    advance_camera(camera, 16ms);
    EXPECT_EQ(camera.pitch, kPi / 2);
    expect_near(camera.eye, {0, 0, -10});
    expect_near(camera.up, {0, -1, 0});
    expect_near(camera_direction(camera), {0, 0, 1});

    camera = north_camera();
    camera.pending_orbit = {0, 10000};  // far down
    advance_camera(camera, 16ms);
    EXPECT_EQ(camera.pitch, -kPi / 2);
    expect_near(camera.eye, {0, 0, 10});
    expect_near(camera.up, {0, 1, 0});

    // From the pole a drag to the right spins clockwise (seen from above) about the vertical through the pivot.
    camera.orbit_pivot = DVec3{5, 0, 0};
    camera.pending_orbit = {kPi / 2 / 0.003, 0};
    advance_camera(camera, 16ms);
    expect_near(camera.eye, {5, 5, 10});
    expect_near(camera.target, {5, 5, 0});
    expect_near(camera.up, {1, 0, 0});
    EXPECT_NEAR(camera.yaw, kPi / 2 - kPi / 2, 1e-12);
}

TEST(CameraFlyStep, VelocityEasesInAndOutAndTheFirstStepStandsStill) {
    ViewCamera camera = north_camera();
    set_fly_mode(camera, true);
    record_fly_key(camera, FlyKey::Forward, true);
    advance_camera(camera, std::chrono::nanoseconds{16'666'667});
    EXPECT_NEAR(camera.velocity.y, 232.0 * (1.0 - std::exp(-8.0 / 60.0)), 1e-6);
    EXPECT_NEAR(camera.velocity.y, 28.96, 0.005);

    // A frame longer than 0.1 s is taken as 0.1 s.
    ViewCamera slow = north_camera(), clamped = north_camera();
    for (ViewCamera* c : {&slow, &clamped}) {
        set_fly_mode(*c, true);
        record_fly_key(*c, FlyKey::Left, true);
    }
    advance_camera(slow, 2s);
    advance_camera(clamped, 100ms);
    EXPECT_EQ(slow.eye, clamped.eye);
    EXPECT_EQ(slow.velocity, clamped.velocity);

    // After a right press the first step moves nothing.
    press_navigation_button(camera, kRight);
    record_fly_key(camera, FlyKey::Forward, true);
    camera.look_delta = {10, 0};
    const DVec3 at = camera.eye;
    advance_camera(camera, 50ms);
    EXPECT_EQ(camera.eye, at);
    EXPECT_FALSE(camera.skip_next_step);
    EXPECT_NEAR(camera.yaw, kPi / 2 - 0.03, 1e-12);  // but it looks
    advance_camera(camera, 50ms);
    EXPECT_NE(camera.eye, at);
}

TEST(CameraModes, EnteringAndLeavingFlyMode) {
    ViewCamera camera = plan_camera();
    camera.near = -300;
    camera.far = 500;
    set_fly_mode(camera, true);
    EXPECT_TRUE(camera.fly && camera.perspective);
    EXPECT_DOUBLE_EQ(camera.near, 0.25);  // max(1e-4 × 500, 0.25)
    EXPECT_DOUBLE_EQ(camera.far, 500.0);
    EXPECT_EQ(camera.pitch, -kPi / 2);
    expect_near(camera.target, {0, 0, 0}, 1e-12);
    EXPECT_NEAR(length(cross(camera.up, camera_direction(camera))), 1.0, 1e-12);

    // Without known bounds leaving keeps the eye and target and makes a symmetric slab.
    camera.eye = {10, 20, 30};
    camera.target = {10, 25, 30};
    const ViewCamera flying = camera;
    set_fly_mode(camera, false);
    EXPECT_FALSE(camera.fly || camera.perspective);
    EXPECT_EQ(camera.eye, flying.eye);
    EXPECT_EQ(camera.target, flying.target);
    EXPECT_EQ(camera.near, -500.0);
    EXPECT_EQ(camera.far, 500.0);

    // With bounds the orbit re-centres on them (elevation exaggerated) along the old direction.
    set_fly_mode(camera, true);
    camera.scene_bounds = WorldBox{{0, 0, 100}, {10, 10, 120}};
    camera.scene_origin = {0, 0, 100};
    camera.vertical_scale = 2.0;
    camera.view_distance = 40;
    set_fly_mode(camera, false);
    expect_near(camera.target, {5, 5, 120});
    expect_near(camera.eye, {5, -35, 120});
    set_fly_mode(camera, false);  // no effect a second time
    expect_near(camera.eye, {5, -35, 120});
}

TEST(CameraModes, SettingsPullTheFlyClipRangeWithinTheirLimits) {
    ViewCamera camera = north_camera();
    set_fly_mode(camera, true);
    camera.near = 0.1;
    camera.far = 500000;
    CameraSettings settings;
    settings.fly_near_clip_limit = 0.5;
    settings.fly_max_clip_span = 1000;
    settings.fly_field_of_view_radians = 1.0;
    settings.plan_orbit_sensitivity = 0.01;
    settings.plan_zoom_towards_cursor = false;
    settings.fly_invert_vertical_look = true;
    apply_camera_settings(camera, settings);
    EXPECT_EQ(camera.near, 0.5);
    EXPECT_EQ(camera.far, 1000.5);
    EXPECT_EQ(camera.field_of_view, 1.0);
    EXPECT_EQ(camera.orbit_sensitivity, 0.01);
    EXPECT_FALSE(camera.zoom_towards_cursor);
    EXPECT_TRUE(camera.fly_invert_vertical);
    // In plan mode the slab is left alone.
    ViewCamera plan = plan_camera();
    apply_camera_settings(plan, settings);
    EXPECT_EQ(plan.near, -10000.0);
    EXPECT_EQ(plan.near_clip_limit, 0.5);
}

TEST(CameraModes, StandardViewsTurnFor280Milliseconds) {
    // Any byte beyond East behaves as Up.
    EXPECT_EQ(standard_view_from_byte(4), StandardView::West);
    EXPECT_EQ(standard_view_from_byte(6), StandardView::Up);
    EXPECT_EQ(standard_view_from_byte(255), StandardView::Up);

    // The current direction: the view stays still for 0.28 s, then the turn ends.
    ViewCamera camera = plan_camera();
    camera.orbit_pivot = DVec3{1, 1, 1};
    set_standard_view(camera, StandardView::Up);
    EXPECT_FALSE(camera.orbit_pivot);
    const DVec3 eye = camera.eye;
    for (int frame = 0; frame < 27; ++frame) {
        advance_camera(camera, 10ms);
        expect_near(camera.eye, eye);
        ASSERT_TRUE(camera.animation) << frame;
    }
    advance_camera(camera, 10ms);
    EXPECT_FALSE(camera.animation);
    expect_near(camera.up, {0, 1, 0});

    // The opposite of a horizontal view turns about the vertical: half way, it looks east or west.
    ViewCamera north = north_camera();
    set_standard_view(north, StandardView::South);  // camera south of the target: it looks north already
    advance_camera(north, 280ms);
    expect_near(camera_direction(north), {0, 1, 0});
    set_standard_view(north, StandardView::North);
    advance_camera(north, std::chrono::nanoseconds{static_cast<long>(0.28e9 * (1.0 - std::cbrt(0.5)))});
    expect_near(camera_direction(north), {-1, 0, 0}, 1e-7);  // e = 0.5: a quarter turn counter-clockwise
    advance_camera(north, 1s);
    expect_near(camera_direction(north), {0, -1, 0});
    expect_near(north.up, {0, 0, 1});

    // Plan input cancels the turn; the slice view ignores it by precedence.
    set_standard_view(north, StandardView::East);
    feed_wheel(north, {true, 1.0}, CameraClock::now());
    EXPECT_FALSE(north.animation);
}

TEST(CameraModes, PerpendicularUpVectors) {
    struct Case {
        const char* name;
        DVec3 v, u, up;
    };
    const std::vector<Case> cases{
        {"level view, world up", {0, 1, 0}, {0, 0, 1}, {0, 0, 1}},
        {"looking down, north hint", {0, 0, -1}, {0, 1, 0}, {0, 1, 0}},
        {"oblique", {0, std::sqrt(0.5), -std::sqrt(0.5)}, {0, 0, 1}, {0, std::sqrt(0.5), std::sqrt(0.5)}},
        {"parallel, steep: Y stands in", {0, 0, -1}, {0, 0, 1}, {0, 1, 0}},
        {"parallel, level: Z stands in", {1, 0, 0}, {2, 0, 0}, {0, 0, 1}},
        {"nothing to be made: u itself", {0, 0, 0}, {3, 4, 5}, {3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_near(perpendicular_up_vector(c.v, c.u), c.up, 1e-15);
    }
}

TEST(CameraSliceStep, KeysMoveAndTurnTheSectionAndLeavingRestoresTheCamera) {
    ViewCamera camera = plan_camera();
    const ViewCamera before = camera;
    enter_slice_view(camera, {10, 20, 30}, {2, 0}, 6.0, 30.0 * kPi / 180.0);
    ASSERT_TRUE(camera.slice);
    EXPECT_EQ(camera.slice->direction, (std::array<double, 2>{1, 0}));
    advance_camera(camera, 16ms);
    // Looking along the left-hand normal of the section line, the eye on its centre.
    expect_near(camera.eye, {10, 20, 30});
    expect_near(camera_direction(camera), {0, 1, 0});
    expect_near(camera.up, {0, 0, 1});
    EXPECT_NEAR(camera.yaw, kPi / 2, 1e-15);

    record_slice_key(camera, SliceKey::TurnLeft, true);
    advance_camera(camera, std::chrono::nanoseconds{1'000'000'000 / 60});
    const double turned = std::atan2(camera.slice->direction[1], camera.slice->direction[0]);
    EXPECT_NEAR(turned * 180.0 / kPi, 0.5, 1e-6);
    record_slice_key(camera, SliceKey::TurnLeft, false);

    record_slice_key(camera, SliceKey::Forward, true);
    const DVec3 centre = camera.slice->centre;
    advance_camera(camera, 500ms);  // taken as 0.1 s: 0.6 m
    EXPECT_NEAR(length(camera.slice->centre - centre), 0.6, 1e-12);
    record_slice_key(camera, SliceKey::Forward, false);

    // A wheel line zooms the section; the plan zoom is untouched.
    feed_wheel(camera, {true, 1.0}, CameraClock::now());
    advance_camera(camera, 16ms);
    EXPECT_NEAR(camera.view_distance, 100 / 1.5, 1e-12);
    EXPECT_EQ(camera.pending_zoom, 0.0);
    // The cursor's world point in the slice view lies on the section under the cursor, not on the focal plane
    // a view's half-height beyond it, and its elevation is made true again.
    camera.vertical_scale = 2.0;
    camera.scene_origin = {0, 0, 10};
    camera.cursor = {75, 25};  // half way to the right and to the top edge
    const auto on_section = cursor_world_position(camera, 0.0);
    ASSERT_TRUE(on_section);
    const DVec3 d = camera_direction(camera);
    const DVec3 along{camera.slice->direction[0], camera.slice->direction[1], 0};
    const double half = 0.5 * camera.view_distance;
    const DVec3 offset = *on_section - camera.eye;
    EXPECT_NEAR(dot(offset, d), 0.0, 1e-9);
    EXPECT_NEAR(dot(offset, along), half, 1e-9);
    EXPECT_NEAR(on_section->z, (camera.eye.z + half - 10.0) / 2.0 + 10.0, 1e-9);
    EXPECT_GT(dot(cursor_focal_point(camera) - camera.eye, d), 1.0);  // the focal plane is elsewhere

    leave_slice_view(camera);
    EXPECT_FALSE(camera.slice);
    EXPECT_EQ(camera.eye, before.eye);
    EXPECT_EQ(camera.target, before.target);
    EXPECT_EQ(camera.view_distance, before.view_distance);
    EXPECT_EQ(camera.near, before.near);
}

TEST(CameraFit, EmptyScenesPointsAndOffsetViewports) {
    // An empty scene: extent 1 straight down on the origin, panned by the viewport's offset from the window's
    // centre (none when centred).
    ViewCamera centred = ViewCamera::initial(800, 600);
    fit_view_to_extents(centred, std::nullopt, 800, 600);
    EXPECT_EQ(centred.view_distance, 1.0);
    EXPECT_EQ(centred.eye, (DVec3{0, 0, 1}));
    EXPECT_EQ(centred.target, (DVec3{0, 0, 0}));
    EXPECT_EQ(centred.up, (DVec3{0, 1, 0}));
    EXPECT_EQ(centred.yaw, kPi / 2);
    EXPECT_EQ(centred.pitch, -kPi / 2);

    ViewCamera offset = ViewCamera::initial(800, 600);
    set_camera_viewport(offset, {200, 0, 800, 600});  // the panel on the left takes 200 px
    fit_view_to_extents(offset, std::nullopt, 1000, 600);
    expect_near(offset.target, {100.0 * 2.0 / 600.0, 0, 0});

    // A single point (diagonal below 1e-6): centred on it with extent 1, the scene origin there.
    ViewCamera point = ViewCamera::initial(800, 600);
    fit_view_to_extents(point, WorldBox{{5, 6, 7}, {5, 6, 7}}, 800, 600);
    EXPECT_EQ(point.view_distance, 1.0);
    EXPECT_EQ(point.target, (DVec3{5, 6, 7}));
    EXPECT_EQ(point.eye, (DVec3{5, 6, 8}));
    EXPECT_EQ(point.scene_origin, (DVec3{5, 6, 7}));

    // A 200 × 100 scene in a 2:1 viewport: max(50, 200 / 4) × 1.1 = 55; a 60° fly camera sits 55 / tan 30°.
    ViewCamera wide = ViewCamera::initial(1000, 500);
    fit_view_to_extents(wide, WorldBox{{0, 0, 0}, {200, 100, 0}}, 1000, 500);
    EXPECT_NEAR(wide.view_distance, 55.0, 1e-12);
    ViewCamera fly = ViewCamera::initial(1000, 500);
    fly.perspective = true;
    fly.field_of_view = kPi / 3;
    fit_view_to_extents(fly, WorldBox{{0, 0, 0}, {200, 100, 0}}, 1000, 500);
    EXPECT_NEAR(fly.eye.z, 55.0 / std::tan(kPi / 6), 1e-9);

    // Zooming to extents needs extents.
    ViewCamera unchanged = plan_camera();
    EXPECT_FALSE(zoom_to_extents_keep_angle(unchanged, std::nullopt));
    EXPECT_EQ(unchanged.eye, plan_camera().eye);
    ViewCamera flat = plan_camera();
    EXPECT_TRUE(zoom_to_extents_keep_angle(flat, WorldBox{{3, 3, 3}, {3, 3, 3}}));
    EXPECT_EQ(flat.view_distance, 1.0);
}

// A fit asked for while a standard view is still turning holds after the frames that follow: the zoom keeps
// the angle the turn was going to, the reset its plan view.
TEST(CameraFit, AFitDuringAStandardViewTurnIsKept) {
    const WorldBox scene{{500000, 7000000, 900}, {500400, 7000200, 1000}};
    ViewCamera zoomed = plan_camera();
    set_standard_view(zoomed, StandardView::South);
    advance_camera(zoomed, 10ms);
    ASSERT_TRUE(zoomed.animation);
    EXPECT_TRUE(zoom_to_extents_keep_angle(zoomed, scene));
    for (int frame = 0; frame < 40; ++frame) advance_camera(zoomed, 10ms);
    EXPECT_FALSE(zoomed.animation);
    expect_near(zoomed.target, scene.centre(), 1e-6);
    expect_near(camera_direction(zoomed), {0, 1, 0}, 1e-9);
    EXPECT_GT(zoomed.view_distance, 200.0);

    ViewCamera reset = plan_camera();
    set_standard_view(reset, StandardView::East);
    advance_camera(reset, 10ms);
    fit_view_to_extents(reset, scene, 100, 100);
    for (int frame = 0; frame < 40; ++frame) advance_camera(reset, 10ms);
    expect_near(reset.target, scene.centre(), 1e-6);
    expect_near(camera_direction(reset), {0, 0, -1}, 1e-9);
}

TEST(CameraFit, PanningTheOverview) {
    std::array<double, 2> centre{10, 20};
    EXPECT_TRUE(pan_view_2d(centre, {5, -5}, 50, 100));
    EXPECT_EQ(centre, (std::array<double, 2>{5, 15}));
    EXPECT_FALSE(pan_view_2d(centre, {0, 0}, 50, 100));
    const double nan = std::nan("");
    for (auto [delta, extent, height] : {std::tuple{std::array<double, 2>{nan, 1}, 50.0, 100.0},
                                        std::tuple{std::array<double, 2>{1, 1}, 0.0, 100.0},
                                        std::tuple{std::array<double, 2>{1, 1}, 50.0, -1.0},
                                        std::tuple{std::array<double, 2>{1, 1}, 50.0, nan}}) {
        EXPECT_FALSE(pan_view_2d(centre, delta, extent, height));
        EXPECT_EQ(centre, (std::array<double, 2>{5, 15}));
    }
}

TEST(CameraCursor, WorldPositionsOnTheWorkingPlane) {
    ViewCamera camera = plan_camera();
    camera.cursor = {100, 0};  // top-right corner: (100, 100) on the ground
    const auto ground = cursor_world_position(camera, 0.0);
    ASSERT_TRUE(ground);
    expect_near(*ground, {100, 100, 0});
    camera.vertical_scale = 3.0;
    camera.scene_origin = {0, 0, 10};
    const auto raised = cursor_world_position(camera, 20.0);
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->z, 20.0);
    // A perfectly horizontal view has no working-plane point.
    ViewCamera level = north_camera();
    EXPECT_FALSE(cursor_world_position(level, 0.0));
    // The plan ray starts behind the eye on the near plane and runs down the view.
    camera = plan_camera();
    const auto ray = cursor_ray(camera);
    ASSERT_TRUE(ray);
    expect_near(ray->origin, {0, 0, 100 + 10000}, 1e-9);
    expect_near(ray->direction, {0, 0, -1});
}

}  // namespace
}  // namespace vantric::rendering::graphics
