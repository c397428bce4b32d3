// The real program in a private X server with the software Vulkan driver: its window as the window system
// sees it (xdotool, xprop), what it shows (an ImageMagick screenshot), how it ends after a close request
// (exit status and the day's log file, read with jq), where its grid lies, that a right drag orbits the view
// and that a still window stops drawing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "support/test_support.h"
#include "window_session.h"

namespace vantric::app {
namespace {
namespace fs = std::filesystem;
using vantric::testing::run_command;

std::string jq(const fs::path& log, const std::string& filter) {
    return run_command("jq -r '" + filter + "' '" + log.string() + "'").out;
}

// A screenshot's 8-bit RGB pixels, rows from the top, as ImageMagick decodes them.
struct Screenshot {
    int width = 0, height = 0;
    std::string rgb;
    std::array<int, 3> at(int x, int y) const {
        const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (std::size_t(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
    int brightness(int x, int y) const {
        const auto p = at(x, y);
        return p[0] + p[1] + p[2];
    }
};

Screenshot decode(const fs::path& png, const fs::path& work) {
    Screenshot shot;
    const fs::path raw = work / (png.stem().string() + ".rgb");
    const auto size = run_command("convert '" + png.string() + "' -format '%w %h' info:");
    std::istringstream read_size(size.out);
    read_size >> shot.width >> shot.height;
    if (run_command("convert '" + png.string() + "' -depth 8 'rgb:" + raw.string() + "'").status != 0) return {};
    shot.rgb = vantric::testing::read_file(raw);
    if (shot.rgb.size() != std::size_t(shot.width) * shot.height * 3) return {};
    return shot;
}

TEST(ProgramWindow, OpensItsWindowDrawsAndEndsCleanlyOnACloseRequest) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    if (!vantric::testing::have_program("jq")) GTEST_SKIP() << "jq is not installed";
    vantric::testing::TempDir dir;
    // With the Vulkan validation layer on: the program refuses to start its renderer without it.
    const auto session =
        test::run_window_session(dir.path(), "HOST=build-host LANG=C.UTF-8 LC_ALL= VANTRIC_GPU_VALIDATION=1");

    ASSERT_FALSE(session.values.at("window").empty()) << "no window appeared; stderr:\n" << session.stderr_text;
    EXPECT_NE(session.xprop.find("WM_CLASS(STRING) = \"io.vantric.Vantric\", \"io.vantric.Vantric\""), std::string::npos)
        << session.xprop;
    EXPECT_NE(session.xprop.find("WM_NAME(STRING) = \"Vantric\""), std::string::npos) << session.xprop;
    EXPECT_NE(session.xprop.find("program specified minimum size: 900 by 500"), std::string::npos) << session.xprop;
    EXPECT_FALSE(session.values.contains("close_status")) << "the close request could not be sent";
    EXPECT_LE(std::stoi(session.values.at("close_requests")), 3);
    EXPECT_EQ(session.values.at("exit"), "0") << session.stderr_text;
    EXPECT_EQ(session.stderr_text.find("Error"), std::string::npos) << session.stderr_text;

    // The renderer presented on the window's surface: most of the screenshot is the scene's background, the
    // settings' default linear (0.0168, 0.0252, 0.0369) written through the sRGB view; the grid's thin lines
    // cover the rest.
    ASSERT_EQ(session.values.at("import_status"), "0");
    const auto size = run_command("convert '" + session.screenshot.string() + "' -format '%w %h' info:");
    std::istringstream read_size(size.out);
    int width = 0, height = 0;
    read_size >> width >> height;
    EXPECT_GE(width, 900);
    EXPECT_GE(height, 500);
    const auto histogram = run_command("convert '" + session.screenshot.string() +
                                       "' -depth 8 -format %c histogram:info:- | sort -rn | head -1");
    int r = -1, g = -1, b = -1;
    const auto open = histogram.out.find('(');
    ASSERT_NE(open, std::string::npos) << histogram.out;
    std::istringstream read(histogram.out.substr(open + 1));
    char comma = 0;
    read >> r >> comma >> g >> comma >> b;
    EXPECT_NEAR(r, 35, 2) << histogram.out;
    EXPECT_NEAR(g, 44, 2) << histogram.out;
    EXPECT_NEAR(b, 54, 2) << histogram.out;

    const auto log = test::only_log_file(session.config_home / "vantric" / "logs");
    ASSERT_TRUE(log);
    EXPECT_EQ(jq(*log, "select(.fields.title == \"Application Startup\") | "
                       "[.fields.phase, (.fields.outcome // \"-\")] | join(\" \")"),
              "started -\ncompleted success\n");
    const std::string lines = jq(*log, "select(.fields.activity_id == 1 and .fields.source_target == "
                                       "\"Vantric::logging\") | .fields.message");
    std::vector<std::string> report;
    std::istringstream split(lines);
    for (std::string line; std::getline(split, line);) report.push_back(line);
    ASSERT_EQ(report.size(), 10u) << lines;
    EXPECT_EQ(report[0], "APPLICATION NAME: Vantric");
    EXPECT_EQ(report[1], "Application ID: io.vantric.Vantric");
    EXPECT_EQ(report[5], "Build Host: build-host");
    EXPECT_EQ(report[7], "Locale Env: LANG=Some(\"C.UTF-8\"), LC_ALL=Some(\"\"), TZ=None");
    EXPECT_EQ(report[8], "Operating System: GNU / Linux");
    // No failure was logged, the renderer started on the window, and the program said it shut down.
    EXPECT_EQ(jq(*log, "select(.level == \"ERROR\") | .fields.message"), "");
    EXPECT_EQ(jq(*log, "select(.target == \"vulkan::validation\") | .fields.message"), "");
    EXPECT_EQ(jq(*log, "select(.fields.message | startswith(\"GPU Adapter: \")) | .target"), "vantric::activity\n");
    EXPECT_EQ(jq(*log, "select(.fields.message == \"Vantric shut down cleanly\") | .target"), "Vantric::app\n");
}

TEST(ProgramWindow, TheGridLiesWhereTheStartViewPutsItARightDragOrbitsAndAStillWindowStopsDrawing) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    vantric::testing::TempDir dir;
    const auto session = test::run_window_session(dir.path(), "LANG=C.UTF-8", test::SessionEnd::CloseRequest,
                                                  test::SessionAction::Drag);
    ASSERT_FALSE(session.values.at("window").empty()) << "no window appeared; stderr:\n" << session.stderr_text;
    ASSERT_EQ(session.values.at("import_status"), "0");
    EXPECT_EQ(session.values.at("exit"), "0") << session.stderr_text;

    // An idle window draws nothing: a redraw loop on the software driver would keep a core busy.
    const int idle_ticks = std::stoi(session.values.at("idle_ticks"));
    EXPECT_LT(idle_ticks, 40) << "processor clock ticks in two idle seconds";

    const Screenshot start = decode(session.screenshot, dir.path());
    ASSERT_GT(start.width, 0);
    const int w = start.width, h = start.height;
    // Started without data, the view looks straight down on the world origin at its centre with a half-height
    // of one unit: h / 2 pixels a unit. The level is log10(1) = 0, so lines run every 0.1 unit at the minor
    // alpha, every unit at the major one. World x of a pixel edge: (edge − w/2) / (h/2).
    const double per_unit = h / 2.0;
    const double spacing_px = 0.1 * per_unit;
    ASSERT_GT(spacing_px, 8.0) << "lines too close to tell apart";
    // The row half-way between two horizontal lines, just above the centre.
    const int row = static_cast<int>(std::floor(h / 2.0 - 0.5 * spacing_px));
    const auto background = start.at(static_cast<int>(w / 2.0 + 0.5 * spacing_px), row);
    EXPECT_NEAR(background[0], 35, 2);
    EXPECT_NEAR(background[1], 44, 2);
    EXPECT_NEAR(background[2], 54, 2);
    int lines = 0;
    for (int k = -100; k <= 100; ++k) {
        const double edge = w / 2.0 + k * spacing_px;  // a line's centre, in pixel-edge coordinates
        if (edge < 3 || edge > w - 3) continue;
        // The brightest pixel near the line lies within a pixel of it and stands out of the background.
        int best = -1, best_value = -1;
        for (int x = static_cast<int>(edge) - 2; x <= static_cast<int>(edge) + 2; ++x)
            if (start.brightness(x, row) > best_value) best_value = start.brightness(x, row), best = x;
        EXPECT_NEAR(best + 0.5, edge, 1.0) << "line " << k;
        EXPECT_GT(best_value, background[0] + background[1] + background[2] + 6) << "line " << k;
        // Half-way to the next line there is background only.
        const int gap = static_cast<int>(edge + 0.5 * spacing_px);
        if (gap < w) {
            EXPECT_LE(start.brightness(gap, row), background[0] + background[1] + background[2] + 3) << k;
        }
        ++lines;
    }
    EXPECT_GE(lines, 20);
    // The world axes through the centre: the Y axis green in the centre column, the X axis red in the centre row.
    auto greenest_column = [&](const Screenshot& s, int y) {
        int best = 0, value = -1000;
        for (int x = 0; x < s.width; ++x) {
            const auto p = s.at(x, y);
            if (p[1] - p[0] > value) value = p[1] - p[0], best = x;
        }
        return best;
    };
    auto reddest_row = [&](const Screenshot& s, int x) {
        int best = 0, value = -1000;
        for (int y = 0; y < s.height; ++y) {
            const auto p = s.at(x, y);
            if (p[0] - p[1] > value) value = p[0] - p[1], best = y;
        }
        return best;
    };
    const int quarter_x = w / 4, quarter_y = h / 4;
    for (int y : {quarter_y, 3 * quarter_y}) EXPECT_NEAR(greenest_column(start, y) + 0.5, w / 2.0, 1.0) << y;
    for (int x : {quarter_x, 3 * quarter_x}) EXPECT_NEAR(reddest_row(start, x) + 0.5, h / 2.0, 1.0) << x;

    // After the drag the view has turned about the centre: the axes no longer run along the window's edges.
    ASSERT_EQ(session.values.at("dragged_status"), "0") << "the drag changed nothing on screen";
    const Screenshot dragged = decode(session.dragged, dir.path());
    ASSERT_EQ(dragged.width, w);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < dragged.rgb.size(); i += 3)
        if (dragged.rgb.compare(i, 3, start.rgb, i, 3) != 0) ++changed;
    EXPECT_GT(changed, dragged.rgb.size() / 3 / 20) << "pixels that differ after the drag";
    const int top = greenest_column(dragged, quarter_y), bottom = greenest_column(dragged, 3 * quarter_y);
    EXPECT_GT(std::abs(top - bottom), 10) << "the Y axis still runs straight down the window";
}

TEST(ProgramWindow, WithoutADisplayTheProgramFailsBeforeAnyActivity) {
    const fs::path program = vantric::testing::build_dir() / "src" / "vantric";
    if (!fs::exists(program)) GTEST_SKIP() << "the program is not built";
    vantric::testing::TempDir dir;
    const auto run = run_command("env -i PATH=\"$PATH\" HOME='" + dir.path().string() + "' WAYLAND_DISPLAY= '" +
                                 program.string() + "' 2>'" + (dir / "stderr.txt").string() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(vantric::testing::read_file(dir / "stderr.txt"),
              "Error: neither WAYLAND_DISPLAY nor WAYLAND_SOCKET nor DISPLAY is set.\n");
    const auto log = test::only_log_file(dir / ".config" / "vantric" / "logs");
    ASSERT_TRUE(log);
    EXPECT_EQ(vantric::testing::read_file(*log).find("Application Startup"), std::string::npos);
}

}  // namespace
}  // namespace vantric::app
