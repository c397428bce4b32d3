#include "app/settings_update.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/app_state.h"
#include "app/renderer_state.h"
#include "logging/log_capture.h"
#include "support/test_support.h"

namespace vantric::app {
namespace {
namespace fs = std::filesystem;

TEST(SaveSettings, WritesTheClampedSettingsThenAppliesThem) {
    vantric::testing::TempHome home;
    vantric::testing::LogCapture capture("Vantric::app::commands::view=debug");
    App app;
    app.frame.measured_frame_rate = 60.0;
    app.frame.chunk_statistics = ChunkStatistics{3, 9};
    app.view.renderer = std::make_unique<SceneRenderer>();
    app.view.renderer->camera.fly = true;
    app.view.renderer->camera.near = 0.1;
    app.view.renderer->camera.far = 500000.0;

    AppSettings requested;
    requested.fly_field_of_view_degrees = std::numeric_limits<double>::infinity();
    requested.snap_poll_rate = 0;
    requested.block_model_interaction_resolution_divisor = 200;
    requested.fly_near_clip_limit = 2.0;
    requested.fly_max_clip_span = 1000.0;
    requested.plan_invert_vertical_look = true;
    requested.dark_mode = true;
    ASSERT_TRUE(save_settings(app, requested));

    const AppSettings clamped = apply_settings_ranges(requested);
    EXPECT_EQ(clamped.fly_field_of_view_degrees, 40.0);
    EXPECT_EQ(clamped.snap_poll_rate, 5u);
    EXPECT_EQ(clamped.block_model_interaction_resolution_divisor, 64u);
    EXPECT_EQ(vantric::testing::read_file(home.config_home() / "vantric" / "config.toml"), settings_file_text(clamped));
    EXPECT_EQ(app.settings, clamped);
    EXPECT_EQ(app.dialogs.settings_window_copy, clamped);
    EXPECT_FALSE(app.frame.measured_frame_rate);
    EXPECT_FALSE(app.frame.chunk_statistics);
    EXPECT_TRUE(app.view.redraw_requested);

    const auto& camera = app.view.renderer->camera;
    EXPECT_DOUBLE_EQ(camera.field_of_view, 40.0 * 0.017453292519943295);
    EXPECT_EQ(camera.near, 2.0);
    EXPECT_EQ(camera.far, 1002.0);
    EXPECT_TRUE(camera.invert_vertical);

    const auto lines = capture.lines_containing("Applied preferences");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Applied preferences (dark_mode=true, snap_rate=5, fps_cap=144, frame_counter=false, "
                            "debug_chunks=false)"),
              std::string::npos)
        << lines[0];
}

TEST(SaveSettings, AFailedWriteChangesNothing) {
    vantric::testing::TempHome home;
    const fs::path file = home.config_home() / "vantric" / "config.toml";
    fs::create_directories(file);  // a folder blocks the replacement
    App app;
    app.frame.measured_frame_rate = 60.0;
    AppSettings requested;
    requested.dark_mode = true;
    requested.frame_counter_enabled = false;
    const auto result = save_settings(app, requested);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "replace " + file.string());
    EXPECT_EQ(app.settings, AppSettings{});
    EXPECT_FALSE(app.dialogs.settings_window_copy);
    EXPECT_TRUE(app.frame.measured_frame_rate);
}

}  // namespace
}  // namespace vantric::app
