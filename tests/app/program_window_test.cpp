// The real program in a private X server with the software Vulkan driver: its window as the window system
// sees it (xdotool, xprop), what it shows (an ImageMagick screenshot), how it ends after a close request
// (exit status and the day's log file, read with jq), where its grid lies, that a right drag orbits the view
// and that a still window stops drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "app/app_state.h"
#include "model/design_database.h"
#include "model/project_document.h"
#include "rendering/graphics/frame_overlay.h"
#include "support/test_support.h"
#include "app_builders.h"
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
    // row half-way down the free part of the view (or one a few pixels from it, should a horizontal grid line
    // run there) crosses vertical lines brighter than the background between them.
    const std::array<int, 3> background{35, 44, 54};
    int lines = 0;
    for (const int y : {row, row - 3, row + 3}) {
        int background_run = 0, crossed = 0;
        for (int x = int(beside.left) + 1; x < int(beside.right) - 1; ++x) {
            const auto p = start.at(x, y);
            if (std::abs(p[0] - background[0]) <= 2 && std::abs(p[1] - background[1]) <= 2 &&
                std::abs(p[2] - background[2]) <= 2) {
                ++background_run;
            } else if (background_run >= 4 && start.brightness(x, y) > background[0] + background[1] + background[2] + 6) {
                ++crossed;
                background_run = 0;
            }
        }
        lines = std::max(lines, crossed);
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

// The window is 1280 × 800: a position given in percent of it, as a step's two pixel words.
std::vector<std::string> at_percent(const std::string& step, double x, double y) {
    return {step, std::to_string(int(1280 * x / 100)), std::to_string(int(800 * y / 100))};
}

// Clicks of the Create Polyline tool that draw a closed four-sided ring in the middle of the scene: four
// corners and the first again.
std::vector<std::string> ring_clicks() {
    std::vector<std::string> steps;
    for (const auto& [x, y] : {std::pair{45, 30}, {70, 35}, {66, 60}, {48, 55}, {45, 30}}) {
        const auto click = at_percent("click", x, y);
        steps.insert(steps.end(), click.begin(), click.end());
    }
    return steps;
}

void append(std::vector<std::string>& steps, const std::vector<std::string>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
}

// The steps run in the design-tools state, ending with the shots "preview" and "applied", which are kept as
// test_artifacts/drawing_tools/<tool>_preview.png and <tool>_applied.png beside the build.
void run_preview_and_applied(const fs::path& dir, const std::vector<std::string>& steps, const std::string& tool,
                             test::WindowSession& session) {
    session = test::run_window_session(dir, "VANTRIC_INTERFACE_STATE=design_tools", test::SessionEnd::Kill,
                                       test::SessionAction::Steps, "tests/programs/vantric_interface_states", {}, steps);
    ASSERT_EQ(session.values.at("shot_preview"), "0") << session.stderr_text;
    ASSERT_EQ(session.values.at("shot_applied"), "0") << session.stderr_text;
    const fs::path artifacts = vantric::testing::build_dir() / "test_artifacts" / "drawing_tools";
    fs::create_directories(artifacts);
    for (const char* shot : {"preview", "applied"})
        fs::copy_file(session.shot(shot), artifacts / (tool + "_" + shot + ".png"), fs::copy_options::overwrite_existing);
}

// Drawn white lines that the window row crosses between two columns: runs of light grey pixels (every channel
// at least 110, within 50 of each other, so not the blue of a highlight or the yellow of a preview), a gap of
// more than 3 pixels between runs. A thin line's anti-aliasing spreads it over two half-bright pixels.
int white_crossings(const Screenshot& shot, int row, int from, int to) {
    int crossings = 0, gap = 4;
    for (int x = from; x < to; ++x) {
        const auto p = shot.at(x, row);
        const int low = std::min({p[0], p[1], p[2]}), high = std::max({p[0], p[1], p[2]});
        const bool white = low >= 110 && high - low <= 50;
        if (white && gap > 3) ++crossings;
        gap = white ? 0 : gap + 1;
    }
    return crossings;
}

// Pixels of the rectangle in the yellow of the offset preview (its strings and connectors).
int preview_yellow(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = shot.at(x, y);
            n += p[0] >= 200 && p[1] >= 160 && p[2] <= 90;
        }
    return n;
}

// How many times the session's log holds a message that starts with `start`.
int times_logged(const test::WindowSession& session, const std::string& start) {
    const auto log = test::only_log_file(session.config_home / "vantric" / "logs");
    if (!log) return -1;
    const std::string lines = jq(*log, "select(.fields.message | startswith(\"" + start + "\")?) | .target");
    return int(std::count(lines.begin(), lines.end(), '\n'));
}

// A closed ring and then an open polyline of three clicks; Enter asks how to finish it and a second Enter,
// once the first was released, finishes it open.
TEST(ProgramWindow, PolylinesClickedIntoTheSceneAreDrawnWhereTheClicksWereAndEnterFinishesTheOpenOne) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    vantric::testing::TempDir dir;
    std::vector<std::string> steps = ring_clicks();
    for (const auto& [x, y] : {std::pair{33, 52}, {38, 35}, {42, 58}}) append(steps, at_percent("click", x, y));
    append(steps, at_percent("move", 36, 62));
    append(steps, {"key", "Return", "shot", "polyline", "key", "Return", "move", "1100", "500", "shot", "finished"});
    const auto session = test::run_window_session(dir.path(), "VANTRIC_INTERFACE_STATE=polyline_tool", test::SessionEnd::Kill,
                                                  test::SessionAction::Steps, "tests/programs/vantric_interface_states",
                                                  {}, steps);
    ASSERT_EQ(session.values.at("shot_polyline"), "0") << session.stderr_text;
    ASSERT_EQ(session.values.at("shot_finished"), "0") << session.stderr_text;
    const fs::path artifacts = vantric::testing::build_dir() / "test_artifacts" / "drawing_tools";
    fs::create_directories(artifacts);
    fs::copy_file(session.shot("polyline"), artifacts / "polyline.png", fs::copy_options::overwrite_existing);
    fs::copy_file(session.shot("finished"), artifacts / "polyline_finished.png", fs::copy_options::overwrite_existing);
    const Screenshot shot = test::decode_screenshot(session.shot("polyline"), dir.path());
    ASSERT_EQ(shot.width, 1280);
    // The closed polyline's edges in the drawing colour (white, 765) half-way between the clicks that made them,
    // and its closing edge; the open one is still being placed, its first edge drawn in the paler blue of the line
    // in progress (about 660). The empty scene is about 130, its grid lines a little brighter.
    const auto at = [](const Screenshot& s, double px, double py) {
        return brightest_near(s, static_cast<int>(s.width * px / 100), static_cast<int>(s.height * py / 100), 3);
    };
    EXPECT_GE(at(shot, 57.5, 32.5), 700) << "first edge";
    EXPECT_GE(at(shot, 68, 47.5), 700) << "second edge";
    EXPECT_GE(at(shot, 46.5, 42.5), 700) << "closing edge, back to the first click";
    EXPECT_GE(at(shot, 35.5, 43.5), 550) << "the open polyline's first edge";
    EXPECT_LT(at(shot, 58, 45), 400) << "nothing inside the ring";
    EXPECT_LT(at(shot, 35.5, 43.5), 700) << "the open polyline is still being placed";

    // Enter asked how to finish it: the finish panel, light with its blue "Open" button, stands in the scene's
    // lower-left corner, where there was only the dark scene before.
    const auto layout = test::window_layout(1280, 800);
    const int left = int(layout.scene.left), bottom = int(layout.scene.bottom);
    const auto light = [&](const Screenshot& s) {
        int n = 0;
        for (int y = bottom - 70; y < bottom; ++y)
            for (int x = left; x < left + 200; ++x) {
                const auto p = s.at(x, y);
                n += p[0] >= 230 && p[1] >= 230 && p[2] >= 230;
            }
        return n;
    };
    EXPECT_GT(light(shot), 4000) << "the finish panel";
    EXPECT_GT(shot.saturated(left, bottom - 70, left + 260, bottom, 120), 300) << "its blue \"Open\" button";

    // The second Enter chose "Open": the panel is gone and the line is drawn finished, in the drawing colour.
    const Screenshot finished = test::decode_screenshot(session.shot("finished"), dir.path());
    ASSERT_EQ(finished.width, 1280);
    EXPECT_LT(light(finished), 200) << "the finish panel closed";
    EXPECT_GE(at(finished, 35.5, 43.5), 700) << "the open polyline's first edge";
    EXPECT_GE(at(finished, 40, 46.5), 700) << "its second edge";
    EXPECT_EQ(times_logged(session, "Created open polyline with 3 vertices"), 1);
}

// The circle tool in the real window: after the centre click the typed-radius box stands 12 points right of
// and below the pointer (light, where the scene is dark) and has the keyboard, so "2" and Enter make a circle
// of radius 2 m; with the box shown the pointer stays the view's, so a second circle takes the radius of a
// plain click.
TEST(ProgramWindow, TheCircleRadiusBoxTakesTheTypedRadiusAndAClickStillTakesThePointers) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    const auto circle = test::tool_button_centre(1280, 800, "Create Circle");
    ASSERT_TRUE(circle) << "no drawing-tool button shows \"Create Circle\"";
    vantric::testing::TempDir dir;
    std::vector<std::string> steps{"click", std::to_string(int((*circle)[0])), std::to_string(int((*circle)[1]))};
    append(steps, {"click", "700", "300", "move", "740", "330", "shot", "box", "key", "2", "key", "Return"});
    append(steps, {"click", "900", "250", "move", "920", "260", "click", "960", "280", "move", "1100", "500", "shot", "drawn"});
    const auto session = test::run_window_session(dir.path(), "VANTRIC_INTERFACE_STATE=polyline_tool", test::SessionEnd::Kill,
                                                  test::SessionAction::Steps, "tests/programs/vantric_interface_states",
                                                  {}, steps);
    ASSERT_EQ(session.values.at("shot_box"), "0") << session.stderr_text;
    ASSERT_EQ(session.values.at("shot_drawn"), "0") << session.stderr_text;
    const fs::path artifacts = vantric::testing::build_dir() / "test_artifacts" / "drawing_tools";
    fs::create_directories(artifacts);
    fs::copy_file(session.shot("box"), artifacts / "circle_radius_box.png", fs::copy_options::overwrite_existing);
    const Screenshot shot = test::decode_screenshot(session.shot("box"), dir.path());
    ASSERT_EQ(shot.width, 1280);
    const auto light = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const auto p = shot.at(x, y);
                n += p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
            }
        return n;
    };
    EXPECT_GT(light(752, 342, 880, 374), 2000) << "the box beside the pointer";
    EXPECT_LT(light(600, 342, 728, 374), 200) << "nothing left of the pointer";
    EXPECT_EQ(times_logged(session, "Created circle with radius 2.000 m"), 1) << "the typed radius";
    EXPECT_EQ(times_logged(session, "Created circle with radius "), 2) << "and one from the click";
}

// Keys pressed faster than the frames are drawn, a correction among them, all reach the radius box in the
// order they were typed: the radius is the one the keys spell.
TEST(ProgramWindow, KeysTypedFasterThanFramesReachTheRadiusBoxInOrder) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    const auto circle = test::tool_button_centre(1280, 800, "Create Circle");
    ASSERT_TRUE(circle) << "no drawing-tool button shows \"Create Circle\"";
    vantric::testing::TempDir dir;
    std::vector<std::string> steps{"click", std::to_string(int((*circle)[0])), std::to_string(int((*circle)[1]))};
    append(steps, {"click", "700", "300", "move", "740", "330", "shot", "box"});
    // No key twice in a row: the window layer takes a release and a press of one key at the same instant for
    // a key held down.
    const std::vector<std::string> keys{"7", "3", "0", "4", "0", "6", "3", "period", "0", "7", "BackSpace", "3", "6",
                                        "Return"};
    append(steps, {"keys", std::to_string(keys.size())});
    append(steps, keys);
    // A second circle by clicks: the program has taken every key by the time it has drawn it.
    append(steps, {"click", "900", "250", "move", "920", "260", "click", "960", "280", "move", "1100", "500", "shot", "drawn"});
    const auto session = test::run_window_session(dir.path(), "VANTRIC_INTERFACE_STATE=polyline_tool", test::SessionEnd::Kill,
                                                  test::SessionAction::Steps, "tests/programs/vantric_interface_states",
                                                  {}, steps);
    ASSERT_EQ(session.values.at("shot_drawn"), "0") << session.stderr_text;
    EXPECT_EQ(times_logged(session, "Created circle with radius 7304063.036 m"), 1);
    EXPECT_EQ(times_logged(session, "Created circle with radius "), 2);
}

// The Offset tool on a ring drawn with clicks: the tool chosen on the drawing bar (the still window then
// draws nothing while the tool waits for its source), the ring clicked as its source, Enter for "Pick Side"
// (the state sets a horizontal distance of 0.1 m, about 24 pixels in the start view), the preview shown under
// the pointer outside the ring, and a click there that creates the larger ring.
TEST(ProgramWindow, TheOffsetPreviewFollowsThePointerAndAClickAppliesIt) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    const auto offset = test::tool_button_centre(1280, 800, "Offset");
    ASSERT_TRUE(offset) << "no drawing-tool button shows \"Offset\"";
    vantric::testing::TempDir dir;
    std::vector<std::string> steps = ring_clicks();
    append(steps, {"click", std::to_string(int((*offset)[0])), std::to_string(int((*offset)[1])), "idle", "waiting"});
    append(steps, at_percent("click", 57.5, 32.5));  // on the ring's first edge
    append(steps, {"key", "Return"});
    append(steps, at_percent("move", 80, 45));
    append(steps, {"shot", "preview"});
    append(steps, at_percent("click", 80, 45));
    append(steps, {"move", "1100", "500", "shot", "applied"});
    test::WindowSession session;
    ASSERT_NO_FATAL_FAILURE(run_preview_and_applied(dir.path(), steps, "offset", session));
    // While the tool waits for its source the still window draws nothing.
    EXPECT_LT(std::stoi(session.values.at("idle_waiting")), 40) << "processor clock ticks in two idle seconds";

    // The row through the ring's middle crosses the ring's two sides (picked, the ring is highlighted blue), and
    // in the preview the offset's two sides outside them in yellow; once applied, those are white lines like
    // the ring.
    const auto layout = test::window_layout(1280, 800);
    const int left = int(layout.scene.left) + 2, right = int(layout.view_toolbar_column->left) - 2, row = 360;
    const int ring_left = 599, ring_right = 875;  // where the ring's sides cross the row
    const Screenshot preview = test::decode_screenshot(session.shot("preview"), dir.path());
    ASSERT_EQ(preview.width, 1280);
    EXPECT_GT(preview_yellow(preview, left, row - 2, ring_left - 4, row + 3), 5) << "the preview left of the ring";
    EXPECT_GT(preview_yellow(preview, ring_right + 4, row - 2, right, row + 3), 5) << "the preview right of it";
    EXPECT_EQ(preview_yellow(preview, ring_left + 10, row - 2, ring_right - 10, row + 3), 0) << "none inside";
    EXPECT_EQ(white_crossings(preview, row, left, right), 0) << "nothing is drawn white yet";

    const Screenshot applied = test::decode_screenshot(session.shot("applied"), dir.path());
    ASSERT_EQ(applied.width, 1280);
    EXPECT_EQ(white_crossings(applied, row, left, ring_left - 4), 1) << "the offset's left side";
    EXPECT_EQ(white_crossings(applied, row, ring_right + 4, right), 1) << "its right side";
    EXPECT_EQ(white_crossings(applied, row, ring_left - 4, ring_right + 4), 2) << "the ring between them";
    EXPECT_EQ(preview_yellow(applied, 500, 180, 960, 530), 0) << "no preview left";
    EXPECT_EQ(times_logged(session, "Created offset of 1 object(s)"), 1);
}

// Auto-Bench on a ring drawn with clicks: the tool chosen on the drawing bar (the still window then draws
// nothing while the tool waits for its crest), the ring clicked as the crest,
// the generated benches previewed inside it, and a click on "Apply" that adds them as strings of the ring's
// colour (white).
TEST(ProgramWindow, AutoBenchPreviewsTheBenchesInsideTheCrestAndApplyAddsThem) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    const auto bench = test::tool_button_centre(1280, 800, "Auto-Bench");
    ASSERT_TRUE(bench) << "no drawing-tool button shows \"Auto-Bench\"";
    // "Apply" of the tool's panel, as the frame lays it out for a picked crest.
    const auto apply = test::text_centre(1280, 800, [](App& app) {
        app.view.start_screen_dismissed = true;
        model::ProjectDocument& document = test::open_design_project(app);
        model::DesignObject::Polyline ring;
        ring.id = *model::allocate_object_id(document.design);
        ring.layer = model::LayerId{1};
        ring.closed = true;
        for (const model::Vec3 p : {model::Vec3{0, 0, 0}, {300, 0, 0}, {300, 200, 0}, {0, 200, 0}}) ring.verts.push_back({p, 0.0});
        const auto id = ring.id;
        model::upsert_design_object(document.design, std::move(ring));
        app.items.selection.insert(model::item_key(id));
        app.tools.active_tool = ToolKind::BatterBerm;
    }, "Apply");
    ASSERT_TRUE(apply) << "the panel shows no \"Apply\"";
    vantric::testing::TempDir dir;
    std::vector<std::string> steps = ring_clicks();
    append(steps, {"click", std::to_string(int((*bench)[0])), std::to_string(int((*bench)[1])), "idle", "waiting"});
    append(steps, at_percent("click", 57.5, 32.5));  // on the ring's first edge
    append(steps, {"move", "1100", "500", "shot", "preview"});
    append(steps, {"click", std::to_string(int((*apply)[0])), std::to_string(int((*apply)[1]))});
    append(steps, {"move", "1100", "500", "shot", "applied"});
    test::WindowSession session;
    ASSERT_NO_FATAL_FAILURE(run_preview_and_applied(dir.path(), steps, "batter_berm", session));
    EXPECT_LT(std::stoi(session.values.at("idle_waiting")), 40) << "processor clock ticks in two idle seconds";
    // The preview's rings in yellow inside the crest (highlighted blue as the picked source), right of the
    // panel, which covers the crest's left part; once applied, white rings of the crest's colour inside it and
    // no yellow.
    const int ring_left = 599, ring_right = 875;  // where the crest's sides cross the row through its middle
    const Screenshot preview = test::decode_screenshot(session.shot("preview"), dir.path());
    ASSERT_EQ(preview.width, 1280);
    EXPECT_GT(preview_yellow(preview, 700, 298, 885, 303), 10) << "the benches' rings right of the panel";
    EXPECT_EQ(white_crossings(preview, 300, 700, 885), 0) << "nothing is drawn white yet";
    const Screenshot applied = test::decode_screenshot(session.shot("applied"), dir.path());
    ASSERT_EQ(applied.width, 1280);
    EXPECT_EQ(white_crossings(applied, 360, ring_left - 4, ring_left + 4), 1) << "the crest";
    EXPECT_GE(white_crossings(applied, 360, ring_left + 4, ring_right - 4), 4) << "a toe and a berm ring, each side";
    EXPECT_EQ(preview_yellow(applied, 500, 180, 960, 530), 0) << "no preview left";
    EXPECT_EQ(times_logged(session, "Created batter berm from object ObjectId("), 1);
}

TEST(ProgramWindow, WithoutADisplayTheProgramFailsBeforeAnyActivity) {
    const fs::path program = test::started_program();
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
