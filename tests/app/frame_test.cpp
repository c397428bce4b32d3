/*
 * Drives run_frame on a fake window, renderer and event loop and checks the frame's cap, resize,
 * title, rate, render failures and tool upkeep. A test sets fields of the App, may queue a render
 * output or error in results, runs a frame and then reads the App and the renderer's calls. The
 * cap goes by last_frame_time, so tests that run several frames on one app reset it or move it
 * into the past between them.
 */
#include "app/frame.h"

#include <gtest/gtest.h>

#include "app/window_events.h"
#include "event_fakes.h"
#include "support/test_support.h"
#include "logging/log_capture.h"
#include "model/design_database.h"

namespace vantric::app {
namespace {

using namespace std::chrono_literals;
using rendering::graphics::RenderError;
using test::RunningApp;

// A command whose effect the test can see: it closes the viewport's context menu.
commands::Command visible_command() { return commands::Command(commands::CommandKind::CloseContextMenu); }


// The cap of 144 leaves about 6.9 ms between frames. The second call comes after 1 ms, so it skips
// the renderer and passes the request on.
TEST(Frame, TheCapPostponesAFrameThatComesTooEarly) {
    RunningApp r;
    r.app.settings.frame_rate_cap = 144;
    run_frame(r.app, r.loop);
    ASSERT_EQ(r.renderer->calls, std::vector<std::string>{"render"});
    // A second redraw 1 ms later only asks for another frame.
    r.app.last_frame_time = std::chrono::steady_clock::now() - 1ms;
    r.app.redraw_requested = false;
    run_frame(r.app, r.loop);
    EXPECT_EQ(r.renderer->calls.size(), 1u);
    EXPECT_TRUE(r.app.redraw_requested);
}

TEST(Frame, ThePendingResizeIsTakenBeforeTheRenderAndWithoutARenderer) {
    RunningApp r;
    r.app.pending_resize = std::make_pair(1200u, 700u);
    run_frame(r.app, r.loop);
    EXPECT_EQ(r.renderer->calls, (std::vector<std::string>{"resize 1200x700", "render"}));
    EXPECT_FALSE(r.app.pending_resize);

    // This App has no renderer. The resize must be taken all the same, or it would still be
    // pending after the frame.
    App bare;
    bare.pending_resize = std::make_pair(10u, 10u);
    test::FakeEventLoop loop;
    run_frame(bare, loop);
    EXPECT_FALSE(bare.pending_resize);
}

TEST(Frame, TitleFollowsTheOpenProjectEveryFrame) {
    RunningApp r;
    run_frame(r.app, r.loop);
    EXPECT_EQ(r.window->title(), "Vantric");
}

// The first rate is 1 / 0.1 s = 10; the 50 ms frame then enters with a weight of a tenth, which
// gives 9 + 2 = 11.
TEST(Frame, FrameRateIsSmoothedFromTheSecondFrameOn) {
    RunningApp r;
    r.app.settings.frame_rate_cap = 1000;
    run_frame(r.app, r.loop);
    EXPECT_FALSE(r.app.measured_frame_rate);  // no previous frame: dt is zero
    r.app.last_frame_time = std::chrono::steady_clock::now() - 100ms;
    run_frame(r.app, r.loop);
    ASSERT_TRUE(r.app.measured_frame_rate);
    const double first = *r.app.measured_frame_rate;
    EXPECT_NEAR(first, 10.0, 1.0);
    r.app.last_frame_time = std::chrono::steady_clock::now() - 50ms;
    run_frame(r.app, r.loop);
    EXPECT_NEAR(*r.app.measured_frame_rate, 0.9 * first + 0.1 * 20.0, 0.3);
}

TEST(Frame, RenderFailuresAreRetriedThenRecoveryCopiesAreWrittenOncePerStreak) {
    vantric::testing::TempHome home;
    vantric::testing::LogCapture capture("info");
    RunningApp r;
    r.app.settings.frame_rate_cap = 1000;
    // Queues a result and makes its effect visible: the open menu is what a CloseContextMenu
    // command would close. The time is cleared so that the cap cannot hold the frame back.
    const auto frame = [&](std::expected<FrameOutput, RenderError> result) {
        r.renderer->results.push_back(std::move(result));
        r.app.last_frame_time.reset();
        r.app.viewport_context_menu_open = true;
        run_frame(r.app, r.loop);
    };
    for (int i = 0; i < 5; ++i) {
        // Kind 4, like kind 5 further down, counts towards the failure streak, which the kinds 0
        // to 3 in the surface test do not.
        frame(std::unexpected(RenderError{4, "validation"}));
        EXPECT_TRUE(r.app.viewport_context_menu_open);  // the failed frame's commands never run
    }
    EXPECT_EQ(capture.lines_containing("attempting surface recovery (1/3)").size(), 1u);
    EXPECT_EQ(capture.lines_containing("attempting surface recovery (3/3)").size(), 1u);
    // Five failures, yet one message: after three recovery attempts the copies are written once,
    // and a further failure in the same streak does not write them again.
    EXPECT_EQ(capture.lines_containing("Writing recovery copies").size(), 1u);
    EXPECT_TRUE(r.app.shutdown_after_renderer_failure);

    // A good frame ends the streak; the next streak may write copies again.
    FrameOutput good;
    good.commands.push_back(visible_command());
    frame(std::move(good));
    EXPECT_FALSE(r.app.viewport_context_menu_open);
    EXPECT_EQ(r.app.render_failures, 0u);
    for (int i = 0; i < 4; ++i) frame(std::unexpected(RenderError{5, "validation"}));
    EXPECT_EQ(capture.lines_containing("Writing recovery copies").size(), 2u);
}

// Kinds 2 and 3 add a resize to 640 x 480 after the failed render, while 0 and 1 just ask for
// another frame. The failure count stays at zero for all four.
TEST(Frame, SurfaceErrorsRetryAndLostSurfacesAreRebuilt) {
    RunningApp r;
    r.app.settings.frame_rate_cap = 1000;
    struct Case {
        std::uint8_t kind;
        bool rebuilds;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        r.renderer->calls.clear();
        r.renderer->results.push_back(std::unexpected(RenderError{c.kind, "surface"}));
        r.app.last_frame_time.reset();
        run_frame(r.app, r.loop);
        EXPECT_TRUE(r.app.redraw_requested);
        EXPECT_EQ(r.app.render_failures, 0u);
        EXPECT_EQ(r.renderer->calls.size(), c.rebuilds ? 2u : 1u);
        if (c.rebuilds) {
            EXPECT_EQ(r.renderer->calls.back(), "resize 640x480");
        }
    }
}

// No delay means a redraw at once. The next frame, which has no output queued, must drop the old
// deadline.
TEST(Frame, RepaintDelayOfTheInterfaceSchedulesTheNextFrame) {
    RunningApp r;
    FrameOutput output;
    output.repaint_delay = 0ns;
    r.renderer->results.push_back(std::move(output));
    run_frame(r.app, r.loop);
    EXPECT_TRUE(r.app.repaint_at);
    EXPECT_TRUE(r.app.redraw_requested);
    r.app.last_frame_time.reset();
    run_frame(r.app, r.loop);
    EXPECT_FALSE(r.app.repaint_at);
}

// A source needs two separate ends, which a closed line and a single vertex lack. For the open
// line the chain's second entry is vertex 2, the last of three.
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
        r.app.projects.push_back(std::move(document));
        r.app.active_project = 0;
        r.app.selection.insert(model::item_key(model::ObjectId{7}));
        r.app.active_tool = ToolKind::Fuse;
        run_frame(r.app, r.loop);
        EXPECT_EQ(r.app.tool_picks.fuse_source.has_value(), c.becomes_source);
        if (c.becomes_source) {
            ASSERT_EQ(r.app.tool_picks.fuse_chain.size(), 2u);
            EXPECT_EQ(r.app.tool_picks.fuse_chain[1].index, c.vertices - 1);
        }
    }
}

// Leftovers of an unfinished circle are planted under the Move tool; one frame has to clear the
// entry and the points together.
TEST(Frame, SwitchingAwayFromTheCircleToolDropsTheTypedRadius) {
    RunningApp r;
    r.app.active_tool = ToolKind::Move;
    r.app.circle_radius_entry = CircleRadiusEntry{"12", std::nullopt, true};
    r.app.tool_picks.placement_points.push_back({1, 2, 3});
    run_frame(r.app, r.loop);
    EXPECT_FALSE(r.app.circle_radius_entry);
    EXPECT_TRUE(r.app.tool_picks.placement_points.empty());
}

}  // namespace
}  // namespace vantric::app

namespace vantric::app {
namespace {

TEST(Frame, ResultsAreAppliedEvenByAFrameThatTheCapPostpones) {
    RunningApp r;
    r.app.settings.frame_rate_cap = 1;
    // The last frame is set to this moment and the cap is one per second, so the next frame is
    // postponed and must still hand over the job's result.
    r.app.last_frame_time = std::chrono::steady_clock::now();
    bool applied = false;
    jobs::start_job<int>(r.app, jobs::JobRequest<int>{"Quick…", {},
                                                      [](const std::atomic<bool>&, jobs::JobProgress&) -> Result<int> { return 1; },
                                                      [&](App&, Result<int>) { applied = true; }},
                         r.window);
    // The job asks for a redraw when it is done; running the frame before that could find no
    // result to apply.
    ASSERT_TRUE(r.window->wait_for_redraw(10s));
    run_frame(r.app, r.loop);
    EXPECT_TRUE(applied);
    EXPECT_TRUE(r.renderer->calls.empty());  // postponed: nothing was drawn
    EXPECT_TRUE(r.app.redraw_requested);
}

// The command comes out of the render, so it runs too late to show in that frame and a second one
// is requested.
TEST(Frame, CommandsRunAfterTheRenderThatProducedThem) {
    RunningApp r;
    FrameOutput output;
    output.commands.push_back(commands::Command(commands::CommandKind::DismissStartScreen));
    r.renderer->results.push_back(std::move(output));
    run_frame(r.app, r.loop);
    EXPECT_TRUE(r.app.start_screen_dismissed);
    EXPECT_TRUE(r.app.redraw_requested);  // the next frame shows what the commands changed
}

}  // namespace
}  // namespace vantric::app
