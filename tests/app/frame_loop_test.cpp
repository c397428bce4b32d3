/*
 * Runs run_frame against a fake window, renderer and event loop, and checks what a frame does
 * before the render, how it answers the render's result and what it leaves for the next frame. The
 * fake renderer notes its resizes and renders in calls and answers with the outputs or errors that
 * a test has queued in results. Tests steer time through frame.last_frame_time: a reset lets the
 * next frame through the frame rate cap, and a time in the past gives that frame a known length.
 */
#include "app/frame_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/interaction_seams.h"
#include "app/window_events.h"
#include "event_fakes.h"
#include "support/test_support.h"
#include "logging/log_capture.h"
#include "model/design_database.h"

namespace vantric::app {
namespace {

using namespace std::chrono_literals;
using rendering::graphics::RenderFrameError;
using test::RunningApp;

// A command whose effect the test can see: it closes the viewport's context menu.
commands::Command visible_command() { return commands::Command(commands::CommandKind::CloseContextMenu); }


// At 144 frames per second a frame lasts about 6.9 ms, so a redraw 1 ms after the last one is too
// early. It must draw nothing yet leave a redraw request behind, or the change that caused it
// would not be shown.
TEST(Frame, TheCapPostponesAFrameThatComesTooEarly) {
    RunningApp r;
    r.app.settings.frame_rate_cap = 144;
    run_frame(r.app, r.loop);
    ASSERT_EQ(r.renderer->calls, std::vector<std::string>{"render"});
    // A second redraw 1 ms later only asks for another frame.
    r.app.frame.last_frame_time = std::chrono::steady_clock::now() - 1ms;
    // Cleared by hand, so that the true value checked below must come from the postponed frame.
    r.app.view.redraw_requested = false;
    run_frame(r.app, r.loop);
    EXPECT_EQ(r.renderer->calls.size(), 1u);
    EXPECT_TRUE(r.app.view.redraw_requested);
}

// run_frame empties pending_resize in both halves. With a renderer the size is handed on first, so
// the frame is drawn at the new size; without one it is dropped instead of staying pending.
TEST(Frame, ThePendingResizeIsTakenBeforeTheRenderAndWithoutARenderer) {
    RunningApp r;
    r.app.input.pending_resize = std::make_pair(1200u, 700u);
    run_frame(r.app, r.loop);
    EXPECT_EQ(r.renderer->calls, (std::vector<std::string>{"resize 1200x700", "render"}));
    EXPECT_FALSE(r.app.input.pending_resize);

    App bare;
    bare.input.pending_resize = std::make_pair(10u, 10u);
    test::FakeEventLoop loop;
    run_frame(bare, loop);
    EXPECT_FALSE(bare.input.pending_resize);
}

// A resize error costs a log line and not the frame: the render is still called, as the second
// entry in calls shows. The error stays set in the fake, so the rebuild after the lost surface
// further down fails the same way.
TEST(Frame, AFailedResizeIsLoggedAndTheFrameGoesOn) {
    vantric::testing::LogCapture capture("Vantric::app::events=warn");
    RunningApp r;
    r.app.settings.frame_rate_cap = 1000;
    r.renderer->resize_error = Error("the device is lost");
    r.app.input.pending_resize = std::make_pair(1200u, 700u);
    run_frame(r.app, r.loop);
    EXPECT_EQ(r.renderer->calls, (std::vector<std::string>{"resize 1200x700", "render"}));
    EXPECT_EQ(capture.lines_containing("Could not resize the render targets to 1200 x 700: the device is lost").size(), 1u);

    // The resize after a lost surface is logged the same way.
    r.renderer->results.push_back(std::unexpected(RenderFrameError::Lost));
    // Without the reset this frame could fall within the cap's interval of 1 ms, and the queued
    // error would not be taken.
    r.app.frame.last_frame_time.reset();
    run_frame(r.app, r.loop);
    // The size is the window's own 900 x 500 and not the 1200 x 700 requested earlier, because a
    // rebuild goes by the window.
    EXPECT_EQ(capture.lines_containing("Could not resize the render targets to 900 x 500: the device is lost").size(), 1u);
}

TEST(Frame, TitleFollowsTheOpenProjectEveryFrame) {
    RunningApp r;
    run_frame(r.app, r.loop);
    EXPECT_EQ(r.window->title(), "Vantric");
}

// The rate is an exponential average: the first measured frame is taken as it is, and the next
// counts for a tenth. Frames of 100 ms and then 50 ms give 10, then 0.9 * 10 + 0.1 * 20 = 11.
TEST(Frame, FrameRateIsSmoothedFromTheSecondFrameOn) {
    RunningApp r;
    r.app.settings.frame_rate_cap = 1000;
    run_frame(r.app, r.loop);
    EXPECT_FALSE(r.app.frame.measured_frame_rate);  // no previous frame: dt is zero
    // Moving the last frame back stands in for waiting. The time that really passes before the
    // frame reads the clock makes it slightly longer, hence the tolerance.
    r.app.frame.last_frame_time = std::chrono::steady_clock::now() - 100ms;
    run_frame(r.app, r.loop);
    ASSERT_TRUE(r.app.frame.measured_frame_rate);
    const double first = *r.app.frame.measured_frame_rate;
    EXPECT_NEAR(first, 10.0, 1.0);
    r.app.frame.last_frame_time = std::chrono::steady_clock::now() - 50ms;
    run_frame(r.app, r.loop);
    EXPECT_NEAR(*r.app.frame.measured_frame_rate, 0.9 * first + 0.1 * 20.0, 0.3);
}

// Three failures in a row announce recovery attempts; with the fourth the failure is fatal, which
// shows in two log lines and the shutdown flag. A fifth adds no lines, because the copies are
// written once per streak.
TEST(Frame, RenderFailuresAreRetriedThenRecoveryCopiesAreWrittenOncePerStreak) {
    vantric::testing::TempHome home;
    vantric::testing::LogCapture capture("info");
    RunningApp r;
    r.app.settings.frame_rate_cap = 1000;
    // Runs one frame with the given result. The time is reset so that the cap cannot postpone the
    // frame and leave the result in the queue, and the menu is opened so that a CloseContextMenu
    // command leaves a visible trace when it runs.
    const auto frame = [&](std::expected<FrameOutput, RenderFrameError> result) {
        r.renderer->results.push_back(std::move(result));
        r.app.frame.last_frame_time.reset();
        r.app.dialogs.viewport_context_menu_open = true;
        run_frame(r.app, r.loop);
    };
    for (int i = 0; i < 5; ++i) {
        frame(std::unexpected(RenderFrameError::Validation));
        EXPECT_TRUE(r.app.dialogs.viewport_context_menu_open);  // the failed frame's commands never run
    }
    EXPECT_EQ(capture.lines_containing("attempting surface recovery (1/3)").size(), 1u);
    EXPECT_EQ(capture.lines_containing("attempting surface recovery (3/3)").size(), 1u);
    // One streak gives two lines. The second streak further down has four failures and raises the
    // total to four, so the fifth failure here added none.
    EXPECT_EQ(capture.lines_containing("Fatal renderer failure: renderer validation error").size(), 2u);
    EXPECT_TRUE(r.app.exit_flow.shutdown_after_renderer_failure);

    // A good frame ends the streak; the next streak may write copies again.
    FrameOutput good;
    good.commands.push_back(visible_command());
    frame(std::move(good));
    EXPECT_FALSE(r.app.dialogs.viewport_context_menu_open);
    EXPECT_EQ(r.app.frame.render_failures, 0u);
    for (int i = 0; i < 4; ++i) frame(std::unexpected(RenderFrameError::Validation));
    EXPECT_EQ(capture.lines_containing("Fatal renderer failure: renderer validation error").size(), 4u);
}

// None of these errors counts as a render failure, so they do not lead to the fatal path. A
// rebuild adds a second call, the resize, after the failed render; the renewed surface has to wait
// for the next frame to be drawn on.
TEST(Frame, SurfaceErrorsRetryAndLostSurfacesAreRebuilt) {
    RunningApp r;
    r.app.settings.frame_rate_cap = 1000;
    // A timeout asks for another frame; an occluded window waits for the event that shows it again instead of
    // spinning; an outdated or lost surface is rebuilt at the window's current size.
    struct Case {
        RenderFrameError kind;
        bool rebuilds;
        bool redraws;
    } cases[] = {{RenderFrameError::Timeout, false, true},
                 {RenderFrameError::Occluded, false, false},
                 {RenderFrameError::Outdated, true, true},
                 {RenderFrameError::Lost, true, true}};
    // One app serves the cases in turn. The occluded case follows the timeout, which left a redraw
    // request set, so its false also shows that a frame clears the request it is answering.
    for (const auto& c : cases) {
        SCOPED_TRACE(rendering::graphics::render_frame_error_name(c.kind));
        r.renderer->calls.clear();
        r.renderer->results.push_back(std::unexpected(c.kind));
        r.app.frame.last_frame_time.reset();
        run_frame(r.app, r.loop);
        EXPECT_EQ(r.app.view.redraw_requested, c.redraws);
        EXPECT_EQ(r.app.frame.render_failures, 0u);
        EXPECT_EQ(r.renderer->calls.size(), c.rebuilds ? 2u : 1u);
        if (c.rebuilds) {
            EXPECT_EQ(r.renderer->calls.back(), "resize 900x500");
        }
    }
}

TEST(Frame, AMinimisedWindowWaitsForAnEventInsteadOfRedrawingInALoop) {
    RunningApp r;
    r.app.settings.frame_rate_cap = 1000;
    // Minimised to a size of zero: an outdated surface cannot be rebuilt, and no redraw is asked for.
    r.window = std::make_shared<test::FakeWindow>(1, platform::window::PhysicalSize{0, 0});
    // The app holds its own pointer to the window, so it must be given the new one as well. The
    // window is made with the same 1 that the events below are sent to.
    r.app.view.window = r.window;
    r.renderer->results.push_back(std::unexpected(RenderFrameError::Outdated));
    run_frame(r.app, r.loop);
    EXPECT_FALSE(r.app.view.redraw_requested);

    // Minimising marks the renderer occluded; restoring clears it and asks for the frame that shows the window.
    using platform::window::WindowEvent;
    handle_window_event(r.app, r.loop, 1, {WindowEvent::Occluded{true}});
    EXPECT_TRUE(r.app.view.renderer->occluded);
    EXPECT_FALSE(r.app.view.redraw_requested);
    handle_window_event(r.app, r.loop, 1, {WindowEvent::Occluded{false}});
    EXPECT_FALSE(r.app.view.renderer->occluded);
    EXPECT_TRUE(r.app.view.redraw_requested);
}

// A delay of zero makes the deadline the present moment, so the frame asks for the next one at
// once. The second frame has no such output queued, and the old deadline must not outlive the
// frame that answered it.
TEST(Frame, RepaintDelayOfTheInterfaceSchedulesTheNextFrame) {
    RunningApp r;
    FrameOutput output;
    output.repaint_delay = 0ns;
    r.renderer->results.push_back(std::move(output));
    run_frame(r.app, r.loop);
    EXPECT_TRUE(r.app.frame.repaint_at);
    EXPECT_TRUE(r.app.view.redraw_requested);
    r.app.frame.last_frame_time.reset();
    run_frame(r.app, r.loop);
    EXPECT_FALSE(r.app.frame.repaint_at);
}

// With the Fuse tool active, the frame itself turns the selection into the tool's source, without
// a click. The line needs two separate ends, so a closed one and one with a single vertex are
// passed over.
TEST(Frame, FuseTakesItsSourceFromASingleSelectedOpenPolyline) {
    struct Case {
        const char* name;
        bool closed;
        std::size_t vertices;
        bool becomes_source;
    } cases[] = {{"open line", false, 3, true}, {"closed polyline", true, 3, false}, {"single vertex", false, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningApp r;
        model::ProjectDocument document;
        model::DesignObject::Polyline line;
        line.id = model::ObjectId{7};
        line.closed = c.closed;
        for (std::size_t i = 0; i < c.vertices; ++i) line.verts.push_back({{double(i), 0.0, 0.0}, 0.0});
        model::upsert_design_object(document.design, line);
        r.app.session.projects.push_back(std::move(document));
        r.app.session.active_project = 0;
        r.app.items.selection.insert(model::item_key(model::ObjectId{7}));
        r.app.tools.active_tool = ToolKind::Fuse;
        run_frame(r.app, r.loop);
        EXPECT_EQ(r.app.tools.tool_picks.fuse_source.has_value(), c.becomes_source);
        if (c.becomes_source) {
            ASSERT_EQ(r.app.tools.tool_picks.fuse_chain.size(), 2u);
            // The chain holds two entries for the two ends of the line; the second is the last
            // vertex, index 2 of three.
            EXPECT_EQ(r.app.tools.tool_picks.fuse_chain[1].index, c.vertices - 1);
        }
    }
}

// The radius entry and the placement point are planted while Move is already active, as leftovers
// of a circle that was not finished. One frame must clear both, or a later drawing tool could
// start from the old point.
TEST(Frame, SwitchingAwayFromTheCircleToolDropsTheTypedRadius) {
    RunningApp r;
    r.app.tools.active_tool = ToolKind::Move;
    r.app.tools.circle_radius_entry = CircleRadiusEntry{"12", std::nullopt, true, {}};
    r.app.tools.tool_picks.placement_points.push_back({1, 2, 3});
    run_frame(r.app, r.loop);
    EXPECT_FALSE(r.app.tools.circle_radius_entry);
    EXPECT_TRUE(r.app.tools.tool_picks.placement_points.empty());
}

}  // namespace
}  // namespace vantric::app

namespace vantric::app {
namespace {

// The cap of one frame per second and a last frame at this moment lead to the postponement. Job
// results have to be taken before the cap is applied, since finished work would otherwise wait for
// the next drawn frame.
TEST(Frame, ResultsAreAppliedEvenByAFrameThatTheCapPostpones) {
    RunningApp r;
    r.app.settings.frame_rate_cap = 1;
    r.app.frame.last_frame_time = std::chrono::steady_clock::now();
    bool applied = false;
    // The first function produces the value and the second receives it. The second runs inside
    // run_frame, so it can write to a local of this test.
    jobs::start_job<int>(r.app, jobs::JobRequest<int>{"Quick…", {},
                                                      [](const std::atomic<bool>&, jobs::JobProgress&) -> Result<int> { return 1; },
                                                      [&](App&, Result<int>) { applied = true; }},
                         r.window);
    // The finished job asks the window for a redraw. Waiting for that, 10 s at most, makes sure
    // that the result is there before the frame runs.
    ASSERT_TRUE(r.window->wait_for_redraw(10s));
    run_frame(r.app, r.loop);
    EXPECT_TRUE(applied);
    EXPECT_TRUE(r.renderer->calls.empty());  // postponed: nothing was drawn
    EXPECT_TRUE(r.app.view.redraw_requested);
}

// The render has already drawn the old state when its commands run, so a frame with commands has
// to ask for another one.
TEST(Frame, CommandsRunAfterTheRenderThatProducedThem) {
    RunningApp r;
    FrameOutput output;
    output.commands.push_back(commands::Command(commands::CommandKind::DismissStartScreen));
    r.renderer->results.push_back(std::move(output));
    run_frame(r.app, r.loop);
    EXPECT_TRUE(r.app.view.start_screen_dismissed);
    EXPECT_TRUE(r.app.view.redraw_requested);  // the next frame shows what the commands changed
}

}  // namespace
}  // namespace vantric::app

namespace vantric::app {
namespace {

// The renderer, the job callback and the render hook write into one list, so a single comparison
// checks the order across them. Each step is first given something to do: a result, a resize, a
// zoom, an outdated title and a command.
TEST(Frame, StepsRunInTheirOrderAroundTheRender) {
    vantric::testing::LogCapture quiet("error");  // the fake window gives the preview no surface
    RunningApp r;
    auto& calls = r.renderer->calls;
    jobs::start_job<int>(r.app, jobs::JobRequest<int>{"Quick…", {},
                                                      [](const std::atomic<bool>&, jobs::JobProgress&) -> Result<int> { return 1; },
                                                      [&](App&, Result<int>) { calls.push_back("apply result"); }},
                         r.window);
    ASSERT_TRUE(r.window->wait_for_redraw(10s));
    r.app.input.pending_resize = std::make_pair(1200u, 700u);
    // A waiting zoom drops to zero once the camera has taken it, which is how the hook below can
    // tell.
    r.app.view.renderer->camera.pending_zoom = 5.0;
    r.app.view.slice_view_active = true;
    r.window->set_title("stale");
    // What the render sees: the title already set and the camera advanced, the frame's commands not yet run
    // and no preview window asked for.
    r.renderer->on_render = [&](App& app) {
        calls.push_back("title " + r.window->title());
        calls.push_back(app.view.renderer->camera.pending_zoom == 0.0 ? "camera advanced" : "camera waiting");
        calls.push_back(app.view.slice_preview_detached ? "command ran" : "command waiting");
        calls.push_back("preview windows " + std::to_string(r.loop.created.size()));
    };
    FrameOutput output;
    output.commands.push_back(commands::Command(commands::CommandKind::SetSlicePreviewDetached, commands::payload::Flag{true}));
    r.renderer->results.push_back(std::move(output));
    run_frame(r.app, r.loop);
    EXPECT_EQ(calls, (std::vector<std::string>{"apply result", "resize 1200x700", "render", "title Vantric",
                                               "camera advanced", "command waiting", "preview windows 0"}));
    // After the render the command detached the preview, and then the preview asked the loop for its window.
    ASSERT_EQ(r.loop.created.size(), 1u);
    EXPECT_EQ(r.loop.created[0].min_inner_size, (platform::window::PhysicalSize{320, 240}));
}

// Zero and negative delays mean now. The largest delay is about 292 years, and adding it to the
// current time would overflow a 64-bit count of nanoseconds, so the result is no deadline instead
// of a wrapped one.
TEST(Frame, TheRepaintDeadlineIsNoneWhenItCannotBeRepresented) {
    const auto now = std::chrono::steady_clock::now();
    struct Case {
        std::chrono::nanoseconds delay;
        std::optional<std::chrono::steady_clock::time_point> deadline;
    } cases[] = {{0ns, now}, {-5ns, now}, {16ms, now + 16ms}, {std::chrono::nanoseconds::max(), std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay.count());
        EXPECT_EQ(repaint_deadline(now, c.delay), c.deadline);
    }

    // A frame whose interface asks for a repaint at the end of time keeps no deadline (the idle check has seen
    // this view before, so nothing else asks for a frame either).
    RunningApp r;
    needs_idle_redraw(r.app);
    r.app.view.redraw_requested = false;
    FrameOutput output;
    output.repaint_delay = std::chrono::nanoseconds::max();
    r.renderer->results.push_back(std::move(output));
    run_frame(r.app, r.loop);
    EXPECT_FALSE(r.app.frame.repaint_at);
    EXPECT_FALSE(r.app.view.redraw_requested);
}

// An open project holding one point at (1, 2, 3) and polylines with the given vertex counts and closed flags,
// ids 1, 2, 3, ... in that order.
RunningApp app_with_objects(const std::vector<std::pair<std::size_t, bool>>& polylines) {
    RunningApp r;
    model::ProjectDocument document;
    document.document_number = 1;
    model::DesignObject::Point point;
    point.id = model::ObjectId{1};
    point.pos = {1.0, 2.0, 3.0};
    model::upsert_design_object(document.design, point);
    std::uint64_t id = 2;
    for (const auto& [vertices, closed] : polylines) {
        model::DesignObject::Polyline line;
        line.id = model::ObjectId{id++};
        line.closed = closed;
        // The vertices lie on the x axis at 0, 1, 2 and so on. With y at zero, the Move test can
        // read its y shift directly.
        for (std::size_t i = 0; i < vertices; ++i) line.verts.push_back({{double(i), 0.0, 0.0}, 0.0});
        model::upsert_design_object(document.design, line);
    }
    r.app.session.projects.push_back(std::move(document));
    r.app.session.active_project = 0;
    return r;
}

// Expects the point with id 1 that app_with_objects puts into project 0. It is looked up again on
// each call, so it shows where the latest frame has left the point.
const model::Vec3& point_position(const App& app) {
    return model::find_design_object(app.session.projects[0].design, model::ObjectId{1})
        ->get_if<model::DesignObject::Point>()
        ->pos;
}

// The preview is written into the design itself, so the tool must remember the starting state to
// go back to. From (1, 2, 3) the typed (10, 0, -1) gives (11, 2, 2).
TEST(Frame, TheMoveToolPreviewsTheTypedTranslationAndLeavingItPutsTheObjectsBack) {
    RunningApp r = app_with_objects({{2, false}});
    r.app.items.selection.insert(model::item_key(model::ObjectId{1}));
    r.app.tools.active_tool = ToolKind::Move;
    r.app.tools.move_tool.typed_translation = {10.0, 0.0, -1.0};
    run_frame(r.app, r.loop);
    EXPECT_EQ(point_position(r.app).x, 11.0);
    EXPECT_EQ(point_position(r.app).z, 2.0);
    EXPECT_EQ(r.app.tools.move_tool.applied_translation, r.app.tools.move_tool.typed_translation);

    // A new typed value moves from the starting state, not from the previewed place.
    r.app.tools.move_tool.typed_translation = {0.5, 0.0, 0.0};
    r.app.frame.last_frame_time.reset();
    run_frame(r.app, r.loop);
    EXPECT_EQ(point_position(r.app).x, 1.5);

    // A translation that would leave the finite range is not applied.
    r.app.tools.move_tool.typed_translation = {std::numeric_limits<double>::infinity(), 0.0, 0.0};
    r.app.frame.last_frame_time.reset();
    run_frame(r.app, r.loop);
    EXPECT_EQ(point_position(r.app).x, 1.5);

    // Another selection: the point goes back before the polyline is moved.
    r.app.items.selection = {model::item_key(model::ObjectId{2})};
    r.app.tools.move_tool.typed_translation = {0.0, 4.0, 0.0};
    r.app.frame.last_frame_time.reset();
    run_frame(r.app, r.loop);
    EXPECT_EQ(point_position(r.app).x, 1.0);
    const auto* line = model::find_design_object(r.app.session.projects[0].design, model::ObjectId{2})
                           ->get_if<model::DesignObject::Polyline>();
    EXPECT_EQ(line->verts[1].pos.y, 4.0);

    // Another tool: the uncommitted move is undone.
    r.app.tools.active_tool = ToolKind::None;
    r.app.frame.last_frame_time.reset();
    run_frame(r.app, r.loop);
    EXPECT_EQ(line->verts[1].pos.y, 0.0);
    EXPECT_FALSE(r.app.tools.pending_move);
    // NaN marks that nothing is applied. It compares unequal to any number, zero included, so no
    // typed translation can look as if it were already applied.
    EXPECT_TRUE(std::isnan(r.app.tools.move_tool.applied_translation[0]));
}

// An open line needs an inner vertex to be cut at, so three vertices; a closed one needs two that
// are not neighbours, so four. In the last case id 2 has two vertices and is skipped, and id 3
// wins over id 4 although both qualify.
TEST(Frame, SplitTakesTheFirstSelectedPolylineWithEnoughVertices) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, bool>> polylines;  // ids 2, 3, ...
        std::optional<std::uint64_t> source;
    } cases[] = {
        {"open with three vertices", {{3, false}}, 2},
        {"open with two vertices", {{2, false}}, std::nullopt},
        {"closed with three vertices", {{3, true}}, std::nullopt},
        {"closed with four vertices", {{4, true}}, 2},
        {"the lowest id that qualifies", {{2, false}, {5, false}, {4, false}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningApp r = app_with_objects(c.polylines);
        r.app.items.selection.insert(model::item_key(model::ObjectId{1}));  // a point never qualifies
        for (std::uint64_t id = 2; id < 2 + c.polylines.size(); ++id)
            r.app.items.selection.insert(model::item_key(model::ObjectId{id}));
        r.app.tools.active_tool = ToolKind::Split;
        run_frame(r.app, r.loop);
        EXPECT_EQ(r.app.tools.tool_picks.split_source.has_value(), c.source.has_value());
        if (c.source) {
            EXPECT_EQ(r.app.tools.tool_picks.split_source->value, *c.source);
        }
    }
}

}  // namespace
}  // namespace vantric::app
