/*
 * Checks what stands between the event loop and the App: frame pacing, the window's title, icon
 * and attributes, then AppEventHandler itself. The handler tests call its callbacks by hand:
 * resumed makes the window and starts the renderer, about_to_wait moves pending work along and
 * picks the next wake-up, and exiting releases the graphics. A FakeEventLoop records the windows
 * made, the wait chosen and whether the loop was told to end, while other results are read from
 * the App that test and handler share. A successful first resume also starts background work,
 * which a test waits for and polls before it counts redraws or ends.
 */
#include "app/window_handler.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/commands/projects/file_dialogs.h"
#include "app/jobs/job_runner.h"
#include "app/release_check.h"

#include "app/project_overview.h"
#include "app/window_icon.h"
#include "event_fakes.h"
#include "platform/dialogs/scripted_dialogs.h"
#include "logging/activity.h"
#include "logging/log_capture.h"
#include "logging/message_listener.h"
#include "rendering/graphics/camera_navigation.h"

namespace vantric::app {
namespace {

using namespace std::chrono_literals;
using test::FakeEventLoop;
using test::RunningApp;

TEST(FrameInterval, CapsAreClampedAndRoundedToTheNanosecond) {
    // The cap is clamped to 1..1000 before one second is divided by it, so 0 gives the same
    // interval as 1, and 5000 the same as 1000. For 144 the quotient is 6,944,444.4 ns, and the
    // expected value is the whole number below it.
    struct Case {
        std::uint32_t cap;
        std::int64_t nanoseconds;
    } cases[] = {{0, 1'000'000'000}, {1, 1'000'000'000}, {144, 6'944'444}, {80, 12'500'000},
                 {1000, 1'000'000}, {5000, 1'000'000}, {3, 333'333'333}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cap);
        EXPECT_EQ(frame_interval(c.cap).count(), c.nanoseconds);
    }
}

TEST(WindowTitle, NamesTheProjectAndItsUnsavedChanges) {
    // The ending is matched by case, so "Pit.OMF" keeps it. A name that is nothing but the ending
    // leaves the prefix with its trailing space.
    struct Case {
        const char* name;
        bool unsaved;
        const char* title;
    } cases[] = {{"Pit.omf", true, "Vantric: Pit *"}, {"Pit.omf", false, "Vantric: Pit"},
                 {"Pit.OMF", false, "Vantric: Pit.OMF"}, {"pit plan", true, "Vantric: pit plan *"},
                 // Every trailing ".omf" goes, as it goes from the name of a saved or recovered project.
                 {"pit.omf.omf", true, "Vantric: pit *"}, {".omf", false, "Vantric: "}};
    // Without a project the title is the bare application name, with no colon after it.
    EXPECT_EQ(window_title(nullptr), "Vantric");
    for (const auto& c : cases) {
        ProjectSummary summary;
        summary.name = c.name;
        summary.has_unsaved_changes = c.unsaved;
        EXPECT_EQ(window_title(&summary), c.title);
    }
    // The version is spelled out here, so raising it means changing this expectation too.
    EXPECT_EQ(app_name_and_version(), "Vantric 0.3.0");
}

TEST(WindowIcon, PremultipliedPixelsBecomeStraightAlpha) {
    // Each colour becomes colour * 255 / alpha, rounded to the nearest: with alpha 128, 100 gives
    // 199.2 and so 199, while 50 gives 99.6 and so 100. Alpha 0 would divide by zero, so that
    // pixel stays as it is. The last pixel holds more colour than its alpha allows: 200 * 255 /
    // 100 is 510, which is capped at 255 instead of wrapping in the byte.
    std::vector<std::uint8_t> pixels = {100, 50, 0, 128, 10, 20, 30, 255, 7, 8, 9, 0, 200, 200, 200, 100};
    unpremultiply_rgba(pixels);
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{199, 100, 0, 128, 10, 20, 30, 255, 7, 8, 9, 0, 255, 255, 255, 100}));
}

TEST(WindowIcon, TheLogoRastersAt120PixelsSquare) {
    const auto icon = rasterize_window_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 120u);
    EXPECT_EQ(icon->height(), 120u);
    EXPECT_EQ(icon->rgba().size(), 120u * 120u * 4u);
    // Broken markup gives an empty result, which a caller has to test before using the icon.
    EXPECT_FALSE(rasterize_svg("<svg", 1.0));
}

TEST(MainWindow, AttributesCarryTheSizesTheIconAndTheApplicationId) {
    const auto attributes = main_window_attributes();
    EXPECT_EQ(attributes.title, "Vantric");
    EXPECT_EQ(attributes.inner_size, (platform::window::PhysicalSize{900, 500}));
    // The minimum equals the starting size, so a window that is no longer maximized cannot be made
    // smaller than it started.
    EXPECT_EQ(attributes.min_inner_size, (platform::window::PhysicalSize{900, 500}));
    EXPECT_TRUE(attributes.maximized);
    EXPECT_TRUE(attributes.icon);
    ASSERT_TRUE(attributes.application_name);
    EXPECT_EQ(attributes.application_name->general, application_id);
    EXPECT_EQ(attributes.application_name->instance, application_id);
}

TEST(AppEventHandler, FirstResumeMakesWindowAndRendererOnceAndStartsOneReleaseCheck) {
    App app;
    // The test keeps its own shared pointer because the count of starts lives in the fake, which
    // the App uses through the same object.
    auto renderer = std::make_shared<test::FakeFrameRenderer>();
    app.frame.frame_renderer = renderer;
    FakeEventLoop loop;
    AppEventHandler handler(app);
    handler.resumed(loop);
    ASSERT_TRUE(app.view.window);
    EXPECT_TRUE(app.view.renderer);
    EXPECT_TRUE(app.view.redraw_requested);
    EXPECT_TRUE(app.jobs.release_check);
    EXPECT_EQ(renderer->starts, 1);

    // resumed can arrive more than once in a program's life. The second call has to find the
    // window in place, so both counts stay at 1.
    handler.resumed(loop);
    EXPECT_EQ(loop.created.size(), 1u);
    EXPECT_EQ(renderer->starts, 1);

    // The check runs on an io-worker; let it end before the test does.
    vantric::testing::LogCapture quiet("error");
    EXPECT_TRUE(jobs::job_runner().wait_until_idle(20s));
    // Waiting lets the worker finish; the poll then collects the outcome on this thread, after
    // which the slot has to be empty.
    poll_release_check(app);
    EXPECT_FALSE(app.jobs.release_check);
}

// A message logged on a worker thread wakes the waiting loop with a redraw request, so the console shows it
// without any input; once the graphics are released, messages ask nothing of the window.
TEST(AppEventHandler, AMessageLoggedByBackgroundWorkAsksTheWindowForAFrame) {
    App app;
    app.frame.frame_renderer = std::make_shared<test::FakeFrameRenderer>();
    FakeEventLoop loop;
    AppEventHandler handler(app);
    handler.resumed(loop);
    ASSERT_EQ(loop.windows.size(), 1u);
    // Taken from the loop's list and not from app.view, because the redraw count is read again
    // after exiting has released the graphics.
    const auto window = loop.windows.front();
    // The release check started with the window logs what it found: let it end first.
    vantric::testing::LogCapture quiet("error");
    ASSERT_TRUE(jobs::job_runner().wait_until_idle(20s));
    poll_release_check(app);
    const auto from_a_worker = [] {
        // Joining at once means the logging call has returned before the count is read, so the
        // redraw request must be made within that call and not at a later idle point.
        std::thread([] { logging::log_user_message(MessageLevel::Info, "Vantric::test", "Read 12 holes"); }).join();
    };
    // The start itself may have asked for frames, so only the difference from this count belongs
    // to the message.
    const int before = window->redraws();
    from_a_worker();
    EXPECT_EQ(window->redraws(), before + 1);
    handler.exiting(loop);
    from_a_worker();
    EXPECT_EQ(window->redraws(), before + 1);
}

TEST(AppEventHandler, FailedStartsAreLoggedAndEndTheLoopAtTheNextIdlePoint) {
    // Declared outside both blocks so that it gathers the errors of both failed starts and
    // outlives their handlers.
    vantric::testing::LogCapture capture("Vantric::app=error");
    {
        App app;
        FakeEventLoop loop;
        loop.window_error = "no display";
        AppEventHandler handler(app);
        handler.resumed(loop);
        EXPECT_FALSE(app.view.window);
        // resumed only notes the wish to exit; the loop is told to end in about_to_wait.
        EXPECT_TRUE(app.exit_flow.exit_requested);
        handler.about_to_wait(loop);
        EXPECT_TRUE(loop.exited);
    }
    {
        App app;
        auto renderer = std::make_shared<test::FakeFrameRenderer>();
        renderer->start_error = Error("no adapter").context("could not start the GPU");
        app.frame.frame_renderer = renderer;
        FakeEventLoop loop;
        AppEventHandler handler(app);
        handler.resumed(loop);
        // The window was made before the graphics failed, so it is still there, but a start that
        // fails at this stage must not launch the release check.
        EXPECT_TRUE(app.view.window);
        EXPECT_FALSE(app.view.renderer);
        EXPECT_TRUE(app.exit_flow.exit_requested);
        EXPECT_FALSE(app.jobs.release_check);
    }
    EXPECT_EQ(capture.lines_containing("Failed to create window: no display").size(), 1u);
    const auto graphics = capture.lines_containing("Failed to initialize graphics");
    ASSERT_EQ(graphics.size(), 1u);
    // The doubled backslashes match a literal backslash and n: the log writes line breaks in
    // escaped form, which keeps an error and its chain of causes on one line. The added context
    // comes first, the root cause last.
    EXPECT_NE(graphics[0].find("could not start the GPU\\n\\nCaused by:\\n    no adapter"), std::string::npos)
        << graphics[0];
}

TEST(AppEventHandler, AboutToWaitPacesFramesAndChoosesHowLongToSleep) {
    RunningApp r;
    // A cap of 20 gives an interval of 1 s / 20 = 50 ms, the figure the deadline below is built
    // from.
    r.app.settings.frame_rate_cap = 20;
    AppEventHandler handler(r.app);

    // A redraw wanted 10 ms after the last frame waits until 50 ms after it.
    const auto last = std::chrono::steady_clock::now() - 10ms;
    r.app.frame.last_frame_time = last;
    r.app.view.redraw_requested = true;
    handler.about_to_wait(r.loop);
    ASSERT_TRUE(r.loop.wait && r.loop.wait->until);
    // The deadline counts from the last frame and not from the moment of the call, so time spent
    // on other events does not stretch the interval. The redraw flag stays set, since the frame is
    // still owed.
    EXPECT_EQ(*r.loop.wait->until, last + 50ms);
    EXPECT_EQ(r.window->redraws(), 0);
    EXPECT_TRUE(r.app.view.redraw_requested);

    // Due: the window is asked for the frame; with nothing pending the loop then sleeps without a time-out.
    r.app.frame.last_frame_time = last - 1s;
    handler.about_to_wait(r.loop);
    EXPECT_EQ(r.window->redraws(), 1);
    EXPECT_FALSE(r.app.view.redraw_requested);
    ASSERT_TRUE(r.loop.wait);
    EXPECT_FALSE(r.loop.wait->until);

    // A running save wakes the loop every 16 ms.
    auto [sender, receiver] = make_one_shot_channel<Status>();
    // The sender stays in scope and never sends, so the entry remains a save in progress.
    r.app.jobs.running_saves.push_back(BackgroundSaveEntry{std::move(receiver), "site.omf", save_kinds::DxfExport{"layer"}, {}, 0});
    // The handler reads the clock itself, so its exact deadline is unknown here. It must lie
    // between 16 ms after this reading and 16 ms after one taken once the call has returned.
    const auto before = std::chrono::steady_clock::now();
    handler.about_to_wait(r.loop);
    ASSERT_TRUE(r.loop.wait && r.loop.wait->until);
    EXPECT_GE(*r.loop.wait->until, before + 16ms);
    EXPECT_LE(*r.loop.wait->until, std::chrono::steady_clock::now() + 16ms);
}

TEST(AppEventHandler, ShutdownAfterRendererFailureWaitsForRunningSaves) {
    RunningApp r;
    AppEventHandler handler(r.app);
    // This flag alone does not end the loop: while a save is listed, each idle point leaves the
    // window open.
    r.app.exit_flow.shutdown_after_renderer_failure = true;
    auto [sender, receiver] = make_one_shot_channel<Status>();
    r.app.jobs.running_saves.push_back(BackgroundSaveEntry{std::move(receiver), "site.omf", save_kinds::DxfExport{"layer"}, {}, 0});
    handler.about_to_wait(r.loop);
    EXPECT_FALSE(r.loop.exited);
    EXPECT_TRUE(r.app.view.window);
    // Emptying the list stands for the save having finished. The next idle point then drops window
    // and renderer and ends the loop.
    r.app.jobs.running_saves.clear();
    handler.about_to_wait(r.loop);
    EXPECT_TRUE(r.loop.exited);
    EXPECT_FALSE(r.app.view.window);
    EXPECT_FALSE(r.app.view.renderer);
}

TEST(AppEventHandler, ADismissedFileDialogCancelsItsActivityAndTheExitWaitingOnIt) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    RunningApp r;
    AppEventHandler handler(r.app);
    vantric::testing::ScriptedDialogs desktop;
    const auto id = logging::start_activity({"Open Project", "Choose one or more files"});
    {
        // The dialog is queued while the activity is current, which ties the two together.
        logging::CurrentActivityScope scope(id);
        commands::projects::queue_file_dialog(r.app, commands::projects::open_project_dialog(desktop.launcher()),
                                              DialogWaiter::Exit);
    }
    // The activity is finished while its dialog is still pending, yet its outcome must come from
    // the dialog: the last line logged for it says cancelled.
    logging::finish_activity(id);
    r.app.exit_flow.deferred_exit = r.app.exit_flow.exit_skips_save = true;
    handler.about_to_wait(r.loop);  // starts the dialog
    ASSERT_EQ(desktop.count(), 1u);
    // A started dialog keeps its place in the queue until its answer has been collected, which
    // takes a further idle point after the dismissal.
    EXPECT_EQ(r.app.jobs.file_dialog_queue.size(), 1u);
    desktop.dismiss(0);
    handler.about_to_wait(r.loop);
    EXPECT_TRUE(r.app.jobs.file_dialog_queue.empty());
    // Dismissing the dialog withdraws the exit as a whole. If exit_skips_save stayed set, a later
    // exit could pass over the saving step.
    EXPECT_FALSE(r.app.exit_flow.deferred_exit);
    EXPECT_FALSE(r.app.exit_flow.exit_skips_save);
    EXPECT_FALSE(r.loop.exited);
    const auto completed = capture.lines_containing("\"title\":\"Open Project\"");
    ASSERT_FALSE(completed.empty());
    // Several lines may carry this title, so the outcome is looked for in the last of them.
    EXPECT_NE(completed.back().find("\"outcome\":\"cancelled\""), std::string::npos) << completed.back();
}

TEST(AppEventHandler, RawMotionDrivesTheHeldNavigationButton) {
    using rendering::graphics::NavigationButton;
    using rendering::graphics::NavigationButtonKind;
    RunningApp r;
    AppEventHandler handler(r.app);
    auto& camera = r.app.view.renderer->camera;
    const platform::window::DeviceEvent motion{platform::window::DeviceEvent::MouseMotion{3.0, -2.0}};

    camera.fly = true;
    camera.drag_button = NavigationButton{NavigationButtonKind::Right, 0};
    handler.device_event(r.loop, motion);
    // In fly mode the motion is added to the look delta with its signs unchanged.
    EXPECT_EQ(camera.look_delta, (std::array<double, 2>{3.0, -2.0}));
    EXPECT_TRUE(r.app.view.redraw_requested);
    r.app.view.redraw_requested = false;

    camera.fly = false;
    camera.drag_button = NavigationButton{NavigationButtonKind::Middle, 0};
    // An animation is put in place so the test can see that panning by hand drops it.
    camera.animation = rendering::graphics::ViewAnimation{};
    handler.device_event(r.loop, motion);
    // Panning turns the sign of x and keeps that of y, so a motion of (3, -2) becomes (-3, -2).
    EXPECT_EQ(camera.pending_pan, (std::array<double, 2>{-3.0, -2.0}));
    EXPECT_FALSE(camera.animation);

    rendering::graphics::enter_slice_view(camera, {0, 0, 0}, {1, 0}, 1.0, 1.0);
    handler.device_event(r.loop, motion);
    // In a slice view the same motion goes to the slice's own pan, with the same signs.
    EXPECT_EQ(camera.slice->pending_pan, (std::array<double, 2>{-3.0, -2.0}));
    EXPECT_TRUE(r.app.view.redraw_requested);

    // Motion with no navigation button held moves nothing and wants no frame.
    r.app.view.redraw_requested = false;
    camera.drag_button.reset();
    handler.device_event(r.loop, motion);
    EXPECT_EQ(camera.slice->pending_pan, (std::array<double, 2>{-3.0, -2.0}));
    EXPECT_FALSE(r.app.view.redraw_requested);
    EXPECT_EQ(r.window->redraws(), 0);  // frames are asked for at the idle point, under the cap
}

}  // namespace
}  // namespace vantric::app
