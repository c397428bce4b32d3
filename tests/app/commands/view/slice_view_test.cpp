// The slice view entered through the slice-line tool's two clicks and left through its command, Escape and
// the fit commands: the camera it sets up, the camera it gives back, and the clicks it ignores.
#include "app/commands/view/slice_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/commands/dispatch.h"
#include "app/commands/design/tool_frame.h"
#include "app/interaction_seams.h"
#include "event_fakes.h"
#include "logging/log_capture.h"
#include "rendering/graphics/camera_navigation.h"

namespace vantric::app::commands::view {
namespace {

namespace w = platform::window;
using test::RunningApp;

// An oblique orthographic camera on a viewport of the given size.
void oblique_camera(RunningApp& r, std::uint32_t width, std::uint32_t height) {
    // These numbers are repeated as literals in expect_camera_as_before, so a change here has to
    // be made there as well.
    auto& camera = r.app.view.renderer->camera;
    // The viewport's aspect enters the expected view sizes: 800 by 400 gives the 2 in the first
    // test's arithmetic.
    rendering::graphics::set_camera_viewport(camera, {0, 0, width, height});
    camera.eye = {10, -40, 80};
    camera.target = {1, 2, 3};
    camera.up = {0, 0.6, 0.8};
    camera.yaw = 1.2;
    camera.pitch = -0.7;
    camera.view_distance = 123.0;
}

// Writes the world cursor straight into the tool state, so no ray is cast; the tool active at that
// moment decides what the press means.
void click_at(App& app, model::Vec3 point) {
    app.tools.cursor_world = point;
    handle_left_press(app);
}

// The comparisons are exact because leaving the view hands back the saved numbers themselves; a
// camera recomputed from the slice could miss by rounding. The empty slice field shows that the
// camera is an ordinary one again.
void expect_camera_as_before(const rendering::graphics::ViewCamera& camera) {
    EXPECT_EQ(camera.eye.x, 10.0);
    EXPECT_EQ(camera.eye.y, -40.0);
    EXPECT_EQ(camera.eye.z, 80.0);
    EXPECT_EQ(camera.target.x, 1.0);
    EXPECT_EQ(camera.target.z, 3.0);
    EXPECT_EQ(camera.up.y, 0.6);
    EXPECT_EQ(camera.yaw, 1.2);
    EXPECT_EQ(camera.pitch, -0.7);
    EXPECT_EQ(camera.view_distance, 123.0);
    EXPECT_FALSE(camera.slice);
}

TEST(SliceView, TwoClicksEnterTheViewAcrossTheLineAndLeavingGivesTheCameraBack) {
    struct Case {
        const char* name;
        model::Vec3 a, b;
        // Half the line's length over the view's aspect, with a tenth added: 100 m gives 50 / 2 ×
        // 1.1 = 27.5. The short line counts as 2 m, so 1 / 2 × 1.1 = 0.55.
        double view_size;
    };
    const Case cases[] = {
        {"100 m along +X in a 2:1 view", {0, 0, 10}, {100, 0, 30}, 27.5},
        {"a 0.5 m line frames like a 2 m one", {5, 5, 0}, {5.5, 5, 0}, 0.55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningApp r;
        oblique_camera(r, 800, 400);
        vantric::testing::LogCapture log;
        ASSERT_TRUE(execute_command(r.app, Command(CommandKind::SetSliceMode, payload::Flag{true})));
        EXPECT_EQ(r.app.tools.active_tool, ToolKind::SliceLine);
        click_at(r.app, c.a);
        EXPECT_FALSE(r.app.view.slice_view_active);
        click_at(r.app, c.b);
        ASSERT_TRUE(r.app.view.slice_view_active);
        EXPECT_EQ(r.app.tools.active_tool, ToolKind::None);
        const auto& camera = r.app.view.renderer->camera;
        EXPECT_DOUBLE_EQ(camera.view_distance, c.view_size);
        EXPECT_DOUBLE_EQ(camera.eye.x, (c.a.x + c.b.x) / 2);
        EXPECT_DOUBLE_EQ(camera.eye.z, (c.a.z + c.b.z) / 2);
        // Both lines run along +X, so a view across them looks along y alone: the x offset is nil
        // up to rounding and the yaw is a quarter turn.
        EXPECT_NEAR(camera.target.x - camera.eye.x, 0.0, 1e-12);
        EXPECT_GT(camera.target.y - camera.eye.y, 0.0) << "looking towards +Y";
        EXPECT_NEAR(camera.yaw, std::numbers::pi / 2, 1e-12);
        EXPECT_EQ(camera.pitch, 0.0);
        ASSERT_TRUE(camera.slice);
        EXPECT_EQ(log.lines_containing("Entered slice view @").size(), 1u);

        r.app.view.slice_preview_detached = true;
        ASSERT_TRUE(execute_command(r.app, Command(CommandKind::SetSliceMode, payload::Flag{false})));
        EXPECT_FALSE(r.app.view.slice_view_active);
        EXPECT_FALSE(r.app.view.slice_preview_detached) << "leaving docks the preview";
        // The reference bound after entering still names the renderer's own camera, so it shows
        // the restored values.
        expect_camera_as_before(camera);
        EXPECT_EQ(log.lines_containing("Exited slice view").size(), 1u);
    }
}

TEST(SliceView, EscapeAndTheFitCommandsLeaveTheViewWithTheCameraRestored) {
    // 0 leaves by Escape, 1 by ResetView and 2 by ZoomToExtents; each round starts from a fresh
    // app and enters the view again.
    for (const auto leave : {0, 1, 2}) {
        RunningApp r;
        oblique_camera(r, 800, 600);
        set_slice_view(r.app, true);
        click_at(r.app, {0, 0, 0});
        click_at(r.app, {0, 50, 0});
        ASSERT_TRUE(r.app.view.slice_view_active);
        if (leave == 0) {
            w::WindowEvent::KeyboardInput key;
            key.key.code = w::KeyCode::Escape;
            key.state = w::ElementState::Pressed;
            handle_viewport_key(r.app, key);
            EXPECT_FALSE(r.app.view.slice_view_active);
            expect_camera_as_before(r.app.view.renderer->camera);
        } else {
            // The fit then starts from the camera the view saved, so no slice controller is left behind.
            ASSERT_TRUE(execute_command(r.app, Command(leave == 1 ? CommandKind::ResetView : CommandKind::ZoomToExtents)));
            // The fit moves the camera on after the restore, so its position is not compared here,
            // only that the slice is gone.
            EXPECT_FALSE(r.app.view.slice_view_active);
            EXPECT_FALSE(r.app.view.renderer->camera.slice);
        }
    }
}

TEST(SliceView, ClicksThatDefineNoPlaneAreIgnored) {
    RunningApp r;
    oblique_camera(r, 800, 600);
    set_slice_view(r.app, true);
    click_at(r.app, {3, 4, 0});
    click_at(r.app, {3, 4, 50});  // same plan position, other height
    EXPECT_FALSE(r.app.view.slice_view_active);
    // The refused second click leaves the stored start in place, so another end point can still
    // complete the line.
    EXPECT_TRUE(r.app.tools.tool_picks.slice_line_start);
    // In a snapping cursor mode an unsnapped cursor does not count.
    r.app.tools.cursor_mode = CursorMode::SnapToPoint;
    // The next point is 27 m from the start in plan and would complete a line, so the missing snap
    // alone holds it back.
    r.app.tools.cursor_snapped = false;
    click_at(r.app, {30, 4, 0});
    EXPECT_FALSE(r.app.view.slice_view_active);
    // Fly mode refuses the slice-line tool.
    RunningApp flying;
    flying.app.view.fly_mode_requested = true;
    set_slice_view(flying.app, true);
    EXPECT_NE(flying.app.tools.active_tool, ToolKind::SliceLine);
}

}  // namespace
}  // namespace vantric::app::commands::view
