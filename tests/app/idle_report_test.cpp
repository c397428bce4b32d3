// The idle report that the window tests wait for: a line for each frame after which nothing is left to do.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/app_state.h"
#include "app/idle_report.h"
#include "app/renderer_state.h"
#include "support/test_support.h"

namespace vantric::app {
namespace {

namespace fs = std::filesystem;

std::string report_of(const fs::path& file) { return fs::exists(file) ? vantric::testing::read_file(file) : ""; }

TEST(IdleReport, WritesALineForEachPresentedFrameAfterWhichNothingIsDue) {
    vantric::testing::TempDir dir;
    const fs::path file = dir / "idle.txt";
    IdleReport report(file);
    App app;
    report.loop_waits(app);
    EXPECT_EQ(report_of(file), "") << "no renderer, no frame";
    app.view.renderer = std::make_unique<SceneRenderer>();
    app.view.renderer->frame_counter = 3;
    report.loop_waits(app);
    EXPECT_EQ(report_of(file), "idle 3\n");
    report.loop_waits(app);
    EXPECT_EQ(report_of(file), "idle 3\n") << "no new frame, no new line";

    // Each of these keeps the program busy: the frame after it is reported once it is gone.
    const auto busy_then_idle = [&](const char* what, auto make_busy, auto make_idle) {
        SCOPED_TRACE(what);
        ++app.view.renderer->frame_counter;
        make_busy();
        EXPECT_FALSE(app_is_idle(app));
        const std::string before = report_of(file);
        report.loop_waits(app);
        EXPECT_EQ(report_of(file), before);
        make_idle();
        EXPECT_TRUE(app_is_idle(app));
        report.loop_waits(app);
        EXPECT_EQ(report_of(file), before + "idle " + std::to_string(app.view.renderer->frame_counter) + "\n");
    };
    busy_then_idle("a redraw asked for", [&] { app.view.redraw_requested = true; },
                   [&] { app.view.redraw_requested = false; });
    busy_then_idle("a running job", [&] { app.jobs.running_job_ids.insert(jobs::JobId{7}); },
                   [&] { app.jobs.running_job_ids.clear(); });
    busy_then_idle("a pending resize", [&] { app.input.pending_resize = std::make_pair(10u, 10u); },
                   [&] { app.input.pending_resize.reset(); });
    // The interface's next frame soon after this one (a window still measuring itself), unlike the text
    // cursor's blink half a second on.
    const auto frame_time = std::chrono::steady_clock::now();
    app.frame.last_frame_time = frame_time;
    busy_then_idle("a repaint soon", [&] { app.frame.repaint_at = frame_time + std::chrono::milliseconds(100); },
                   [&] { app.frame.repaint_at = frame_time + std::chrono::milliseconds(530); });
}

TEST(IdleReport, IsOffWithoutItsVariable) {
    vantric::testing::TempDir dir;
    const char* saved = std::getenv("VANTRIC_TEST_IDLE_REPORT");
    const std::string kept = saved ? saved : "";
    ::setenv("VANTRIC_TEST_IDLE_REPORT", "", 1);
    IdleReport report = IdleReport::from_environment();
    ::setenv("VANTRIC_TEST_IDLE_REPORT", (dir / "idle.txt").c_str(), 1);
    IdleReport on = IdleReport::from_environment();
    if (saved) ::setenv("VANTRIC_TEST_IDLE_REPORT", kept.c_str(), 1); else ::unsetenv("VANTRIC_TEST_IDLE_REPORT");
    App app;
    app.view.renderer = std::make_unique<SceneRenderer>();
    app.view.renderer->frame_counter = 1;
    report.loop_waits(app);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    on.loop_waits(app);
    EXPECT_EQ(report_of(dir / "idle.txt"), "idle 1\n");
}

}  // namespace
}  // namespace vantric::app
