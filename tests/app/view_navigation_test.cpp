/*
 * Covers how the camera is moved, by fitting to the scene, by commands and by window events, and
 * how view settings and tool points reach the frame. Events and commands mostly leave a request or
 * pending motion behind, and update_camera carries it out at the next frame, so tests call it
 * before looking at the result. Most tests use an 800 × 600 view, from which the expected
 * distances follow. Where the app is shared between cases, each round resets the flags and picks
 * it depends on.
 */
#include "app/view_navigation.h"

#include <cmath>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>

#include "app/commands/dispatch.h"
#include "app/frame_input_builder.h"
#include "app/interaction_seams.h"
#include "app/window_events.h"
#include "event_fakes.h"
#include "logging/log_capture.h"
#include "app/commands/datasets/dataset_install.h"
#include "model/block_model/block_model_load.h"
#include "model/design_database.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "rendering/graphics/camera_navigation.h"
#include "support/test_support.h"

namespace vantric::app {
namespace {

namespace w = platform::window;
namespace graphics = rendering::graphics;
using commands::Command;
using commands::CommandKind;
using test::RunningApp;
using w::WindowEvent;
using namespace std::chrono_literals;

WindowEvent button(w::MouseButtonKind kind, w::ElementState state) { return {WindowEvent::MouseInput{state, {kind, 0}}}; }
WindowEvent moved(double x, double y) { return {WindowEvent::CursorMoved{x, y}}; }
// Sends the event through the app's own window handler, so drag thresholds, pointer grabs and the
// switch to fly mode are exercised as they are in use.
void send(RunningApp& r, WindowEvent event) { handle_window_event(r.app, r.loop, 1, std::move(event)); }

// An 800 × 600 window whose 3-D view fills it, and an open project with points at the given places.
void prepare(RunningApp& r, std::vector<model::Vec3> points) {
    // The surface size and the camera's viewport are set separately and must agree, since pixel
    // distances are turned into world distances by the view's height.
    auto& renderer = *r.app.view.renderer;
    renderer.surface_configuration.width = 800;
    renderer.surface_configuration.height = 600;
    graphics::set_camera_viewport(renderer.camera, {0, 0, 800, 600});
    model::ProjectDocument document;
    model::Layer layer;
    layer.id = model::LayerId{1};
    document.design.layers.push_back(layer);
    // Ids count up from 1 in the order of the points. An empty list is allowed and leaves a
    // project with one empty layer.
    std::uint64_t id = 1;
    for (const auto& p : points) {
        model::DesignObject::Point point;
        point.id = model::ObjectId{id++};
        point.layer = layer.id;
        point.pos = p;
        model::upsert_design_object(document.design, point);
    }
    document.loaded_layers.insert(layer.id);
    r.app.session.projects.push_back(std::move(document));
    r.app.session.active_project = 0;
}

TEST(ViewNavigation, FittingLooksDownOnTheSceneAndMovesTheSceneOrigin) {
    RunningApp r;
    prepare(r, {{1000, 2000, 50}, {1400, 2100, 80}});
    auto& renderer = *r.app.view.renderer;
    // Cleared after the project is set up, so that finding it set later can only come from the
    // fit.
    renderer.document.gate.document_dirty = false;
    fit_view_after_load(r.app);
    const auto& camera = renderer.camera;
    // The middle of the box around both points: (1000 + 1400) / 2, (2000 + 2100) / 2 and (50 + 80)
    // / 2. Origin and target coincide after a fit.
    EXPECT_EQ(camera.scene_origin, (rendering::DVec3{1200, 2050, 65}));
    EXPECT_EQ(camera.target, (rendering::DVec3{1200, 2050, 65}));
    // 400 wide in an 800 × 600 view: 1.1 × max(50, 400 / (2 × 4 / 3)) = 165.
    EXPECT_NEAR(camera.view_distance, 165.0, 1e-12);
    EXPECT_EQ(camera.pitch, -std::numbers::pi / 2);
    EXPECT_TRUE(renderer.document.gate.document_dirty);  // scene-relative data is rebuilt for the new origin
    // The clip range already holds the scene: both points lie between near and far.
    ASSERT_TRUE(camera.scene_bounds);
    for (double z : {50.0, 80.0}) {
        // Looking straight down, the depth of a point is simply the eye's height less its own.
        const double depth = camera.eye.z - z;
        EXPECT_LT(camera.near, depth);
        EXPECT_GT(camera.far, depth);
    }
}

TEST(ViewNavigation, TheFrameStepWorksOffInputAndWritesTheUniform) {
    RunningApp r;
    prepare(r, {{0, 0, 0}, {100, 100, 10}});
    fit_view_after_load(r.app);
    auto& renderer = *r.app.view.renderer;
    const double distance = renderer.camera.view_distance;
    r.app.settings.block_model_interaction_resolution_divisor = 4;
    // With zooming towards the cursor switched off, the result depends on the wheel amount alone.
    renderer.camera.zoom_towards_cursor = false;
    renderer.camera.pending_zoom = 100;  // one wheel line in
    update_camera(r.app, 16ms);
    EXPECT_NEAR(renderer.camera.view_distance, distance / 1.5, 1e-9);
    // The step uses up the pending amount; were it left, the next frame would zoom again.
    EXPECT_EQ(renderer.camera.pending_zoom, 0.0);
    // The setting is a divisor and the uniform takes its inverse: 4 gives 1 / 4, which a float
    // holds exactly, so the comparison needs no tolerance.
    EXPECT_EQ(renderer.camera_uniform.viewport[3], 0.25f);  // moving: reduced volume resolution
    EXPECT_EQ(renderer.camera_uniform.cam_forward, (rendering::Vec4{0, 0, -1, 0}));
}

TEST(ViewNavigation, ARightDragOfThreePixelsOrbitsAboutThePointUnderTheCursor) {
    RunningApp r;
    prepare(r, {{0, 0, 0}, {100, 100, 0}});
    fit_view_after_load(r.app);
    auto& camera = r.app.view.renderer->camera;
    // The press falls on the middle of the view, which after the fit shows the world point (50,
    // 50).
    send(r, moved(400, 300));
    send(r, button(w::MouseButtonKind::Right, w::ElementState::Pressed));
    // 2 across and 1 down is √5 ≈ 2.24 pixels from the press, still under the threshold of 3.
    send(r, moved(402, 301));
    EXPECT_FALSE(camera.drag_button);  // not yet a drag
    send(r, moved(403, 300));
    ASSERT_TRUE(camera.drag_button);
    EXPECT_EQ(camera.drag_button->kind, graphics::NavigationButtonKind::Right);
    EXPECT_TRUE(r.app.input.right_press_dragged);
    ASSERT_TRUE(camera.pivot_marker);
    // The view's 600 pixels span twice the view distance. For these points that is 1.1 × 50 = 55,
    // so a pixel is 110 / 600 units and the marker lies 3 pixels right of the centre, at x =
    // 50.55.
    EXPECT_NEAR(camera.pivot_marker->x, 50.0 + 3.0 * 2.0 * camera.view_distance / 600.0, 1e-9);

    // Further motion orbits at the next frame; the release ends the drag and is no click.
    const rendering::DVec3 eye = camera.eye;
    send(r, moved(403, 200));  // 100 px up: the view tilts from straight down towards the horizon
    update_camera(r.app, 16ms);
    // 100 pixels turn the view by 0.3 radians, 0.003 a pixel, counted from where the drag began.
    EXPECT_NEAR(camera.pitch, -std::numbers::pi / 2 + 0.3, 1e-12);
    EXPECT_NE(camera.eye, eye);
    // A tool is made active just before the release, so that the last check can show the end of a
    // drag leaves it alone.
    r.app.tools.active_tool = ToolKind::Move;
    send(r, button(w::MouseButtonKind::Right, w::ElementState::Released));
    EXPECT_FALSE(camera.drag_button);
    EXPECT_FALSE(camera.pivot_marker);
    EXPECT_EQ(r.app.tools.active_tool, ToolKind::Move);
}

TEST(ViewNavigation, FlyModeFollowsTheRequestAndGrabsThePointerWhileLooking) {
    vantric::testing::TempHome home;
    RunningApp r;
    prepare(r, {{0, 0, 0}});
    // Stands for a right press still under way when the mode changes. Switching must forget it, or
    // its release would be judged by a press from the other mode.
    r.app.input.right_press_position = std::array<float, 2>{1, 1};
    ASSERT_TRUE(commands::execute_command(r.app, Command(CommandKind::SetFlyMode, commands::payload::Flag{true})));
    EXPECT_TRUE(r.app.view.fly_mode_requested);
    EXPECT_FALSE(r.app.input.right_press_position);
    auto& camera = r.app.view.renderer->camera;
    // The command records only the request; the camera itself is switched while a window event is
    // handled.
    EXPECT_FALSE(camera.fly);
    send(r, moved(10, 10));  // the camera follows after the next event
    EXPECT_TRUE(camera.fly && camera.perspective);
    // Fly mode alone leaves the pointer free. It is grabbed only while the right button is held.
    EXPECT_FALSE(r.window->grabbed);
    send(r, button(w::MouseButtonKind::Right, w::ElementState::Pressed));
    EXPECT_TRUE(r.window->grabbed);
    send(r, button(w::MouseButtonKind::Right, w::ElementState::Released));
    EXPECT_FALSE(r.window->grabbed);
    ASSERT_TRUE(commands::execute_command(r.app, Command(CommandKind::SetFlyMode, commands::payload::Flag{false})));
    send(r, moved(11, 10));
    EXPECT_FALSE(camera.fly || camera.perspective);
    // Back in the orthographic view, the clip range reaches as far behind the eye as in front of
    // it. A perspective projection could not do that, as its near distance must be positive.
    EXPECT_EQ(camera.near, -camera.far);
}

TEST(ViewNavigation, ViewCommandsFitTurnAndZoom) {
    vantric::testing::TempHome home;
    vantric::testing::LogCapture capture("info");
    RunningApp r;
    prepare(r, {{0, 0, 0}, {200, 100, 0}});
    auto& camera = r.app.view.renderer->camera;

    ASSERT_TRUE(commands::execute_command(r.app, Command(CommandKind::ResetView)));
    EXPECT_NEAR(camera.view_distance, 1.1 * 75.0, 1e-12);  // 200 / (2 × 4 / 3) = 75 > 50
    EXPECT_FALSE(capture.lines_containing("Reset view (fit to extents)").empty());

    ASSERT_TRUE(commands::execute_command(r.app, Command(CommandKind::SetStandardView, commands::payload::StandardView{2})));
    ASSERT_TRUE(camera.animation);
    // The command starts an animation instead of jumping. A single step of one second is long
    // enough to finish it, so the direction below is the final one.
    update_camera(r.app, 1s);
    EXPECT_FALSE(camera.animation);
    const rendering::DVec3 north = graphics::camera_direction(camera);
    EXPECT_NEAR(north.y, -1.0, 1e-12);  // the camera north of the scene, looking south

    // Zooming to extents keeps that angle.
    camera.view_distance = 5000;
    ASSERT_TRUE(commands::execute_command(r.app, Command(CommandKind::ZoomToExtents)));
    EXPECT_NEAR(graphics::camera_direction(camera).y, -1.0, 1e-12);
    EXPECT_NEAR(camera.view_distance, 1.1 * 75.0, 1e-9);
    EXPECT_FALSE(capture.lines_containing("Zoom to extents (preserving angle)").empty());

    // Without anything shown the zoom leaves the camera where it is; the reset looks at the origin.
    r.app.session.projects.front().design.objects.clear();
    // The objects were cleared directly in the list, so the index has to be rebuilt or it would
    // still refer to them.
    model::rebuild_object_index(r.app.session.projects.front().design);
    const rendering::DVec3 eye = camera.eye;
    ASSERT_TRUE(commands::execute_command(r.app, Command(CommandKind::ZoomToExtents)));
    EXPECT_EQ(camera.eye, eye);
    ASSERT_TRUE(commands::execute_command(r.app, Command(CommandKind::ResetView)));
    EXPECT_EQ(camera.target, (rendering::DVec3{0, 0, 0}));
    // With no extents to fit, the reset falls back to a distance of 1 instead of deriving one from
    // an empty box.
    EXPECT_EQ(camera.view_distance, 1.0);
}

// A 10 × 10 × 5 grid of 10 m blocks from `origin`, loaded as the loaders load one.
model::block_model::LoadedBlockModel block_model_at(std::array<double, 3> origin) {
    namespace bm = model::block_model;
    // The upper corner must match the grid set up below: 10 × 10 m across both ways and 5 × 10 m
    // up, so 100, 100 and 50 above the origin. Likewise 10 × 10 × 5 gives the 500 blocks passed
    // here and in the count.
    const bm::Xyz upper{origin[0] + 100, origin[1] + 100, origin[2] + 50};
    auto content = bm::create_in_memory_block_model(500, origin, upper, {});
    EXPECT_TRUE(content);
    bm::RegularBlocks grid;
    grid.origin = origin;
    grid.cell_size = {10, 10, 10};
    grid.dims = {10, 10, 5};
    grid.count = 500;
    return bm::assemble_loaded_block_model("Blocks", {}, std::move(*content), bm::BlockGeometry{grid});
}

model::point_cloud::LoadedPointCloud cloud_between(model::point_cloud::PointXyz a, model::point_cloud::PointXyz b) {
    model::point_cloud::PointCloudContent content;
    content.points = std::make_shared<const std::vector<model::point_cloud::PointXyz>>(
        std::vector<model::point_cloud::PointXyz>{a, b});
    // The bounds are computed from the points themselves, so they cannot disagree. There are two
    // points, so the result that is dereferenced is not an empty one.
    content.bounds = *model::point_cloud::compute_point_cloud_bounds(*content.points);
    return model::point_cloud::make_loaded_point_cloud("Scan", {}, std::move(content));
}

// Zoom to Extents frames a block model on its own and together with point clouds, keeping the angle: the view
// centres on the box of everything shown and the clip range holds the model's whole depth.
TEST(ViewNavigation, ZoomToExtentsFramesABlockModelAloneAndBesidePointClouds) {
    for (const bool with_clouds : {false, true}) {
        SCOPED_TRACE(with_clouds ? "with point clouds" : "alone");
        RunningApp r;
        // No points are placed, so the extents come from the datasets alone.
        prepare(r, {});
        commands::datasets::add_loaded_block_model(r.app, block_model_at({500000, 7000000, 800}));
        rendering::DVec3 lo{500000, 7000000, 800}, hi{500100, 7000100, 850};
        if (with_clouds) {
            commands::datasets::add_loaded_point_cloud(r.app, cloud_between({499900, 6999950, 990}, {500300, 7000050, 1010}));
            commands::datasets::add_loaded_point_cloud(r.app, cloud_between({500050, 7000120, 995}, {500060, 7000140, 1000}));
            // The box takes sides from all three datasets: the first cloud gives both x limits,
            // the lower y and the upper z, the second cloud the upper y of 7000140, and the block
            // model the lower z of 800. Leaving out any one of them would shift the centre.
            lo = {499900, 6999950, 800};
            hi = {500300, 7000140, 1010};
        }
        auto& camera = r.app.view.renderer->camera;
        ASSERT_TRUE(commands::execute_command(r.app, Command(CommandKind::SetStandardView, commands::payload::StandardView{2})));
        // The turn has to be finished before the zoom, since the zoom keeps whatever angle the
        // camera has at that moment.
        update_camera(r.app, 1s);
        ASSERT_TRUE(commands::execute_command(r.app, Command(CommandKind::ZoomToExtents)));
        const rendering::DVec3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        // The expected centre is (500050, 7000050, 825) alone and (500100, 7000045, 905) with the
        // clouds. Doubles near 7,000,000 lie about 1e-9 apart, so the tolerance is wider than in
        // the tests close to the origin.
        EXPECT_NEAR(camera.target.x, centre.x, 1e-6);
        EXPECT_NEAR(camera.target.y, centre.y, 1e-6);
        EXPECT_NEAR(camera.target.z, centre.z, 1e-6);
        // Seen from the north, the model's nearest and farthest faces lie inside the clip range.
        const rendering::DVec3 d = graphics::camera_direction(camera);
        for (const double y : {7000000.0, 7000100.0}) {
            // The depth is the offset from the eye projected on the view direction. The camera
            // looks along y here, so the two faces differ by the model's full 100 m.
            const double depth = (rendering::DVec3{500050, y, 825} - camera.eye).x * d.x +
                                 (rendering::DVec3{500050, y, 825} - camera.eye).y * d.y +
                                 (rendering::DVec3{500050, y, 825} - camera.eye).z * d.z;
            EXPECT_LT(camera.near, depth);
            EXPECT_GT(camera.far, depth);
        }
    }
}

TEST(ViewNavigation, PointAndWireframeVisibilityAreStoredLoggedAndReachTheFrame) {
    vantric::testing::TempHome home;
    vantric::testing::LogCapture capture("info");
    RunningApp r;
    EXPECT_TRUE(r.app.view.points_visible);
    EXPECT_FALSE(r.app.view.wireframes_visible);
    struct Case {
        CommandKind kind;
        bool on;
        const char* line;
    };
    // The order matters, because the app is shared: each command changes the flag from its present
    // state, points from on to off and back, wireframes from off to on and back.
    const Case cases[] = {
        {CommandKind::SetPointVisibility, false, "Set view points = false"},
        {CommandKind::SetWireframeVisibility, true, "Set topology wireframes = true"},
        {CommandKind::SetPointVisibility, true, "Set view points = true"},
        {CommandKind::SetWireframeVisibility, false, "Set topology wireframes = false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        r.app.view.redraw_requested = false;
        ASSERT_TRUE(commands::execute_command(r.app, Command(c.kind, commands::payload::Flag{c.on})));
        const bool& flag = c.kind == CommandKind::SetPointVisibility ? r.app.view.points_visible : r.app.view.wireframes_visible;
        EXPECT_EQ(flag, c.on);
        EXPECT_TRUE(r.app.view.redraw_requested);
        // The capture spans the whole loop, but the four lines differ, so each may turn up just
        // once.
        EXPECT_EQ(capture.lines_containing(c.line).size(), 1u);
        // Both flags are compared each time, so a command that also disturbed the other flag's
        // path to the frame would show.
        const auto inputs = frame_inputs_of(r.app);
        EXPECT_EQ(inputs.settings.show_points, r.app.view.points_visible);
        EXPECT_EQ(inputs.settings.show_wireframes, r.app.view.wireframes_visible);
    }
    r.app.view.xray_enabled = true;
    r.app.view.vertical_exaggeration_factor = 2.5;
    const auto inputs = frame_inputs_of(r.app);
    EXPECT_TRUE(inputs.settings.x_ray);
    EXPECT_EQ(inputs.vertical_exaggeration, 2.5);
}

TEST(ViewNavigation, TheMeasureToolsAndTheSliceLineHandTheirPointsToTheFrameSoItsDepthRangeTakesThemIn) {
    vantric::testing::TempHome home;
    RunningApp r;
    // The cursor lies well below the three points, so a depth range that left it out would cut off
    // the line drawn to it.
    const model::Vec3 a{1, 2, 3}, b{4, 5, 6}, c{7, 8, 9}, cursor{0, 0, -50};
    auto& picks = r.app.tools.tool_picks;
    struct Case {
        const char* what;
        std::function<void()> set;
        std::vector<model::Vec3> marked;
    };
    // A measure needs a fixed number of points, two for a distance and three for a batter angle.
    // While some are picked but not all, the cursor stands in for the next one; once all are
    // picked it is left out. With nothing picked there is no line and nothing is marked.
    const Case cases[] = {
        {"no tool", [] {}, {}},
        {"distance, nothing picked", [&] { r.app.tools.active_tool = ToolKind::MeasureDistance; }, {}},
        {"distance, first point: the line runs to the cursor", [&] {
             r.app.tools.active_tool = ToolKind::MeasureDistance;
             picks.distance_points[0] = a;
         }, {a, cursor}},
        {"distance, both points", [&] {
             r.app.tools.active_tool = ToolKind::MeasureDistance;
             picks.distance_points = {a, b};
         }, {a, b}},
        {"distance points of a tool no longer active", [&] { picks.distance_points = {a, b}; }, {}},
        {"batter angle, two points", [&] {
             r.app.tools.active_tool = ToolKind::MeasureBatterAngle;
             picks.batter_angle_points = {a, b};
         }, {a, b, cursor}},
        {"batter angle, three points", [&] {
             r.app.tools.active_tool = ToolKind::MeasureBatterAngle;
             picks.batter_angle_points = {a, b, c};
         }, {a, b, c}},
        {"the slice line's first point", [&] {
             r.app.tools.active_tool = ToolKind::SliceLine;
             picks.slice_line_start = a;
         }, {a, cursor}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Cases share one app, so tool, picks and cursor are put back first. The case of the
        // inactive tool relies on it: its points are set while no tool is active, and must not be
        // marked.
        r.app.tools.active_tool = ToolKind::None;
        picks.distance_points = {};
        picks.batter_angle_points.clear();
        picks.slice_line_start.reset();
        r.app.tools.cursor_world = cursor;
        k.set();
        EXPECT_EQ(frame_inputs_of(r.app).tools.marked_points, k.marked);
    }
}

TEST(ViewNavigation, PointerMotionRedrawsTheOverlayWhileAToolDrawsSomethingThatFollowsThePointer) {
    vantric::testing::TempHome home;
    RunningApp r;
    test::look_straight_down(r.app.view.renderer->camera);
    auto& picks = r.app.tools.tool_picks;
    struct Case {
        const char* what;
        ToolKind tool;
        std::function<void()> set;
        bool redrawn;
    };
    // What counts is whether something drawn depends on the pointer. An armed slice line has
    // nothing to draw until its first point is placed, whereas the two measures and point deletion
    // follow the pointer from the start.
    const Case cases[] = {
        {"no tool", ToolKind::None, [] {}, false},
        {"the point tool with nothing placed", ToolKind::Point, [] {}, false},
        {"the line tool with a placed point", ToolKind::Line, [&] { picks.placement_points = {{0, 0, 0}}; }, true},
        {"the distance measure", ToolKind::MeasureDistance, [] {}, true},
        {"the batter-angle measure", ToolKind::MeasureBatterAngle, [] {}, true},
        {"the slice line, armed", ToolKind::SliceLine, [] {}, false},
        {"the slice line with its first point", ToolKind::SliceLine, [&] { picks.slice_line_start = model::Vec3{}; }, true},
        {"delete points", ToolKind::DeletePoints, [] {}, true},
    };
    // Grows by 10 before each call, from 110 to 180, so that each case is a real move and not a
    // repeat of the last position.
    double x = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        picks.placement_points.clear();
        picks.slice_line_start.reset();
        r.app.tools.active_tool = c.tool;
        c.set();
        // Cleared after the tool and its picks are in place, so that only the motion can set it
        // again.
        r.app.view.renderer->editor.overlay_dirty = false;
        handle_pointer_motion(r.app, x += 10, 200);
        EXPECT_EQ(r.app.view.renderer->editor.overlay_dirty, c.redrawn);
    }
}

}  // namespace
}  // namespace vantric::app
