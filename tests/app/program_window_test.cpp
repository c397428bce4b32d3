// The real program in a private X server with the software Vulkan driver: its window as the window system
// sees it (xdotool, xprop), what it shows (an ImageMagick screenshot), how it ends after a close request
// (exit status and the day's log file, read with jq), where its grid lies, that a right drag orbits the view
// and that a still window stops drawing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "rendering/graphics/frame_overlay.h"
#include "support/test_support.h"
#include "window_layout.h"
#include "window_session.h"

namespace vantric::app {
namespace {
namespace fs = std::filesystem;
using vantric::testing::run_command;
using test::Screenshot;
using test::Rect;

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

    // The renderer presented on the window's surface: the scene's background, the settings' default linear
    // (0.0168, 0.0252, 0.0369) written through the sRGB view, fills the scene between the interface's panels,
    // which the interface pass drew over it in the same frame.
    ASSERT_EQ(session.values.at("import_status"), "0");
    const Screenshot shot = test::decode_screenshot(session.screenshot, dir.path());
    EXPECT_GE(shot.width, 900);
    EXPECT_GE(shot.height, 500);
    // Where the frame builder puts the scene in a window of this size; the start screen, the axis gizmo and
    // the view toolbar stand over parts of it.
    const auto layout = test::window_layout(float(shot.width), float(shot.height));
    auto covered = [&](int x, int y) {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        return layout.start_screen.contains(px, py) || (layout.axis_gizmo && layout.axis_gizmo->contains(px, py)) ||
               (layout.view_toolbar_column && layout.view_toolbar_column->contains(px, py));
    };
    std::size_t free_scene = 0, background = 0, interface = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const auto p = shot.at(x, y);
            const bool in_view = layout.scene.contains(float(x) + 0.5f, float(y) + 0.5f) && !covered(x, y);
            free_scene += in_view;
            if (in_view && std::abs(p[0] - 35) <= 2 && std::abs(p[1] - 44) <= 2 && std::abs(p[2] - 54) <= 2)
                ++background;
            if (p[0] >= 200 && p[1] >= 200 && p[2] >= 200) ++interface;  // the light theme's panels
        }
    const std::size_t pixels = std::size_t(shot.width) * shot.height;
    ASSERT_GT(free_scene, pixels / 40) << "the layout leaves the view too little room to check";
    // Where nothing stands over the scene, most of it is the background between the grid's lines.
    EXPECT_GT(background, free_scene / 2) << "pixels of the scene's background, of " << free_scene;
    EXPECT_GT(interface, pixels / 10) << "pixels of the interface's panels";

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
    // The program starts at its minimum size; the drag starts in the view beside the start screen.
    const auto layout = test::window_layout(900, 500);
    const Rect beside = layout.beside_start_screen;
    ASSERT_GT(beside.width(), 60.0f);
    ASSERT_GT(beside.height(), 20.0f);
    const int row = int((beside.top + beside.bottom) / 2);
    const auto session = test::run_window_session(dir.path(), "LANG=C.UTF-8", test::SessionEnd::CloseRequest,
                                                  test::SessionAction::Drag, "src/vantric",
                                                  std::vector<int>{int(beside.left) + 10, row});
    ASSERT_FALSE(session.values.at("window").empty()) << "no window appeared; stderr:\n" << session.stderr_text;
    ASSERT_EQ(session.values.at("import_status"), "0");
    EXPECT_EQ(session.values.at("exit"), "0") << session.stderr_text;

    // An idle window draws nothing: a redraw loop on the software driver would keep a core busy.
    const int idle_ticks = std::stoi(session.values.at("idle_ticks"));
    EXPECT_LT(idle_ticks, 40) << "processor clock ticks in two idle seconds";

    const Screenshot start = test::decode_screenshot(session.screenshot, dir.path());
    ASSERT_EQ(start.width, 900);
    ASSERT_EQ(start.height, 500);
    // The scene lies between the interface's panels; the view starts looking straight down on the world
    // origin, so the grid's lines run along the window's rows and columns there. Beside the start screen the
    // row half-way down the free part of the view crosses vertical lines brighter than the background between
    // them.
    const std::array<int, 3> background{35, 44, 54};
    int background_run = 0, lines = 0;
    for (int x = int(beside.left) + 1; x < int(beside.right) - 1; ++x) {
        const auto p = start.at(x, row);
        if (std::abs(p[0] - background[0]) <= 2 && std::abs(p[1] - background[1]) <= 2 &&
            std::abs(p[2] - background[2]) <= 2) {
            ++background_run;
        } else if (background_run >= 4 && start.brightness(x, row) > background[0] + background[1] + background[2] + 6) {
            ++lines;
            background_run = 0;
        }
    }
    EXPECT_GE(lines, 3) << "grid lines crossed beside the start screen";
    // After the drag over the scene the view has turned: the picture changed.
    ASSERT_EQ(session.values.at("dragged_status"), "0") << "the drag changed nothing on screen";
    const Screenshot dragged = test::decode_screenshot(session.dragged, dir.path());
    ASSERT_EQ(dragged.width, start.width);
    // Only the scene turns, so only its pixels count, and a sixth of them must differ.
    const Rect scene = layout.scene;
    std::size_t changed = 0;
    for (int y = int(scene.top); y < int(scene.bottom); ++y)
        for (int x = int(scene.left); x < int(scene.right); ++x)
            if (dragged.at(x, y) != start.at(x, y)) ++changed;
    EXPECT_GT(changed, std::size_t(scene.width() * scene.height() / 6)) << "pixels of the scene that differ after the drag";
}

// The menu bar lies in the window's title area, by which the window is dragged: a click on a menu title must
// still reach the menu. The screenshots are kept in the build folder for people to look at.
TEST(ProgramWindow, AClickOnTheFileTitleOpensItsMenuBelowTheBar) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    vantric::testing::TempDir dir;
    const auto session = test::run_window_session(dir.path(), "LANG=C.UTF-8", test::SessionEnd::CloseRequest,
                                                  test::SessionAction::Menu);
    ASSERT_FALSE(session.values.at("window").empty()) << "no window appeared; stderr:\n" << session.stderr_text;
    ASSERT_EQ(session.values.at("import_status"), "0");
    EXPECT_EQ(session.values.at("exit"), "0") << session.stderr_text;
    const fs::path artifacts = vantric::testing::build_dir() / "test_artifacts" / "menus_and_toolbars";
    fs::create_directories(artifacts);
    fs::copy_file(session.screenshot, artifacts / "window.png", fs::copy_options::overwrite_existing);
    if (fs::exists(dir.path() / "toolbars.png"))
        fs::copy_file(dir.path() / "toolbars.png", artifacts / "toolbars.png", fs::copy_options::overwrite_existing);
    ASSERT_EQ(session.values.at("menu_status"), "0") << "the click on \"File\" changed nothing on screen";
    fs::copy_file(session.menu, artifacts / "file_menu.png", fs::copy_options::overwrite_existing);

    // What changed lies in the menu under the title: left of a third of the width, below the bar.
    const Screenshot before = test::decode_screenshot(dir.path() / "hover.png", dir.path());
    const Screenshot menu = test::decode_screenshot(session.menu, dir.path());
    ASSERT_EQ(menu.width, before.width);
    ASSERT_EQ(menu.height, before.height);
    std::size_t inside = 0, outside = 0;
    for (int y = 0; y < menu.height; ++y)
        for (int x = 0; x < menu.width; ++x) {
            const std::size_t i = (std::size_t(y) * menu.width + x) * 3;
            if (menu.rgb.compare(i, 3, before.rgb, i, 3) == 0) continue;
            (x < menu.width / 3 && y > 15 && y < menu.height / 2 ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 1500u) << "changed pixels where the menu opens (its entries drawn over the side bar)";
    EXPECT_LT(outside, inside / 10) << "changed pixels elsewhere";
}

// "Export Viewport Image..." of the File menu, chosen with the pointer in the real program: the save dialog (a
// stand-in for zenity that answers with a path) names the file, and the next frame writes the 3-D view alone,
// at the size of the scene's viewport, as an opaque 8-bit RGBA PNG.
TEST(ProgramWindow, ExportViewportImageWritesTheViewWithoutTheInterface) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    vantric::testing::TempDir dir;
    const fs::path chosen = dir.path() / "chosen" / "view";  // no extension: ".png" is added
    fs::create_directories(chosen.parent_path());
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    {
        std::ofstream zenity(bin / "zenity");
        zenity << "#!/bin/sh\nprintf '%s\\n' '" << chosen.string() << "'\n";
    }
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const auto clicks = test::menu_entry_clicks(900, 500, "File", "Export Viewport Image...");
    ASSERT_TRUE(clicks) << "the File menu has no \"Export Viewport Image...\" entry";
    const char* path = std::getenv("PATH");
    const auto session = test::run_window_session(
        dir.path(), "LANG=C.UTF-8 VANTRIC_GPU_VALIDATION=1 PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"),
        test::SessionEnd::CloseRequest, test::SessionAction::Export, "src/vantric",
        {int(clicks->title[0]), int(clicks->title[1]), int(clicks->entry[0]), int(clicks->entry[1])});
    ASSERT_FALSE(session.values.at("window").empty()) << session.stderr_text;
    ASSERT_EQ(session.values.at("import_status"), "0");
    EXPECT_EQ(session.values.at("exit"), "0") << session.stderr_text;
    const fs::path written = chosen.string() + ".png";
    ASSERT_EQ(session.values.at("export_status"), "0") << "no image was written; stderr:\n" << session.stderr_text;
    const fs::path artifacts = vantric::testing::build_dir() / "test_artifacts" / "viewport_image";
    fs::create_directories(artifacts);
    fs::copy_file(written, artifacts / "view.png", fs::copy_options::overwrite_existing);
    if (fs::exists(dir.path() / "export_window.png"))
        fs::copy_file(dir.path() / "export_window.png", artifacts / "window.png", fs::copy_options::overwrite_existing);

    // ImageMagick reads it as 8-bit RGBA, fully opaque, at the size of the view the frame builder laid out.
    const auto layout = test::window_layout(900, 500);
    const auto viewport = rendering::graphics::scene_viewport_from_points(layout.scene.left, layout.scene.top,
                                                                          layout.scene.right, layout.scene.bottom, 1.0f,
                                                                          900, 500);
    const auto info = run_command("identify -format '%w %h %z %[channels] %[opaque]' '" + written.string() + "'");
    EXPECT_EQ(info.out, fmt::format("{} {} 8 srgba true", viewport.width, viewport.height));
    // The view's background with the grid's lines, and none of the interface's light panels.
    const Screenshot image = test::decode_screenshot(written, dir.path());
    ASSERT_EQ(image.width, int(viewport.width));
    std::size_t background = 0, light = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto p = image.at(x, y);
            if (std::abs(p[0] - 35) <= 2 && std::abs(p[1] - 44) <= 2 && std::abs(p[2] - 54) <= 2) ++background;
            if (p[0] >= 200 && p[1] >= 200 && p[2] >= 200) ++light;
        }
    const std::size_t pixels = std::size_t(image.width) * image.height;
    EXPECT_GT(background, pixels / 2);
    EXPECT_LT(background, pixels) << "the grid's lines are drawn too";
    EXPECT_EQ(light, 0u) << "no start screen, toolbar or gizmo in the image";
    const auto log = test::only_log_file(session.config_home / "vantric" / "logs");
    ASSERT_TRUE(log);
    EXPECT_EQ(jq(*log, "select(.fields.message | startswith(\"Saved viewport image: \")) | .fields.message"),
              "Saved viewport image: " + written.string() + "\n");
}

// The brightest pixel (sum of the channels) within `reach` pixels of a point.
int brightest_near(const Screenshot& shot, int x, int y, int reach) {
    int best = 0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (x + dx >= 0 && y + dy >= 0 && x + dx < shot.width && y + dy < shot.height)
                best = std::max(best, shot.brightness(x + dx, y + dy));
    return best;
}

TEST(ProgramWindow, PolylinesClickedIntoTheSceneAreDrawnWhereTheClicksWere) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    vantric::testing::TempDir dir;
    const auto session = test::run_window_session(dir.path(), "VANTRIC_INTERFACE_STATE=polyline_tool", test::SessionEnd::CloseRequest,
                                                  test::SessionAction::Polyline, "tests/programs/vantric_interface_states");
    ASSERT_EQ(session.values.at("polyline_status"), "0") << session.stderr_text;
    const fs::path artifacts = vantric::testing::build_dir() / "test_artifacts" / "drawing_tools";
    fs::create_directories(artifacts);
    fs::copy_file(session.polyline, artifacts / "polyline.png", fs::copy_options::overwrite_existing);
    const Screenshot shot = test::decode_screenshot(session.polyline, dir.path());
    ASSERT_GT(shot.width, 0);
    // The closed polyline's edges in the drawing colour (white, 765) half-way between the clicks that made them,
    // and its closing edge; the open one is still being placed, its first edge drawn in the paler blue of the line
    // in progress (about 660). The empty scene is about 130, its grid lines a little brighter.
    const auto at = [&](double px, double py) {
        return brightest_near(shot, static_cast<int>(shot.width * px / 100), static_cast<int>(shot.height * py / 100), 3);
    };
    EXPECT_GE(at(57.5, 32.5), 700) << "first edge";
    EXPECT_GE(at(68, 47.5), 700) << "second edge";
    EXPECT_GE(at(46.5, 42.5), 700) << "closing edge, back to the first click";
    EXPECT_GE(at(35.5, 43.5), 550) << "the open polyline's first edge";
    EXPECT_LT(at(58, 45), 400) << "nothing inside the ring";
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
