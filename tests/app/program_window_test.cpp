// The real program in a private X server with the software Vulkan driver: its window as the window system
// sees it (xdotool, xprop), what it shows (an ImageMagick screenshot), and how it ends after a close request
// (exit status and the day's log file, read with jq).
#include <gtest/gtest.h>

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
