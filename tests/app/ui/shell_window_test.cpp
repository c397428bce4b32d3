// The real program in a private X server: the start screen it shows over the empty scene at start, and the
// settings page, a confirmation, the About window, Create Block Model, a coloured block model, the
// engineering-drawing dialog, Triangulation Failed and Generate Terrain TIN it shows when started in those states,
// each kept as a PNG beside the build (artifacts/<state>.png) and checked in its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/test_support.h"
#include "window_layout.h"
#include "window_session.h"

namespace vantric::app {
namespace {

namespace fs = std::filesystem;
using vantric::testing::run_command;

// The program's environment in these tests: a UTF-8 locale and the GPU's validation layer on, and the interface
// state it starts in, if any.
std::string session_environment(const std::string& state = "") {
    std::string env = "LANG=C.UTF-8 LC_ALL= VANTRIC_GPU_VALIDATION=1";
    if (!state.empty()) env += " VANTRIC_INTERFACE_STATE=" + state;
    return env;
}

// The program that starts in an interface state, left to settle and photographed, then closed by a close
// request.
test::WindowSession settled_state(const fs::path& dir, const std::string& state) {
    return test::run_window_session(dir, session_environment(state), test::SessionEnd::CloseRequest,
                                    test::SessionAction::Settle, "tests/programs/vantric_interface_states");
}

// The same with one left click at `at` percent of the window, photographed once the picture has settled.
test::WindowSession clicked_state(const fs::path& dir, const std::string& state, std::array<int, 2> at) {
    return test::run_window_session(dir, session_environment(state), test::SessionEnd::CloseRequest,
                                    test::SessionAction::Click, "tests/programs/vantric_interface_states", {at[0], at[1]});
}

// Keeps the picture as artifacts/<name>.png beside the build.
void keep_artifact(const fs::path& picture, const std::string& name) {
    const fs::path artifacts = vantric::testing::build_dir() / "artifacts";
    fs::create_directories(artifacts);
    fs::copy_file(picture, artifacts / (name + ".png"), fs::copy_options::overwrite_existing);
}

// The program exited with 0 and the validation layer reported nothing.
void expect_clean_end(const test::WindowSession& session, const char* why = "") {
    EXPECT_EQ(session.values.at("exit"), "0") << why << session.stderr_text;
    EXPECT_EQ(session.stderr_text.find("Validation"), std::string::npos) << session.stderr_text;
}

TEST(ShellWindow, StartScreenOverTheEmptyScene) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    vantric::testing::TempDir dir;
    const auto session = test::run_window_session(dir.path(), session_environment());
    ASSERT_FALSE(session.values.at("window").empty()) << session.stderr_text;
    ASSERT_EQ(session.values.at("import_status"), "0");
    keep_artifact(session.screenshot, "start_screen");

    const test::Screenshot shot = test::decode_screenshot(session.screenshot, dir.path());
    ASSERT_GE(shot.width, 900);
    ASSERT_GE(shot.height, 500);
    // The start screen's 500 × 350 card is centred on the window in the light theme's window fill: the gap
    // between its two tile columns and the space above its footer are bright, while the scene beside it (as the
    // frame builder lays out a window of this size) keeps its dark background.
    const int cx = shot.width / 2, top = shot.height / 2 - 175;
    EXPECT_GT(shot.brightness(cx, top + 200), 600);
    EXPECT_GT(shot.brightness(cx + 100, top + 300), 600);
    const auto layout = test::window_layout(float(shot.width), float(shot.height));
    const auto& beside = layout.beside_start_screen;
    ASSERT_FALSE(beside.empty());
    EXPECT_LT(shot.brightness(int((beside.left + beside.right) / 2), int((beside.top + beside.bottom) / 2)), 450);
    expect_clean_end(session);
}

// The states the frame tests check the texts of, as the program shows them on screen: over the dark scene, the
// settings page fills the side bar, and a dialog window lies centred on the window in the light theme's fill.
TEST(ShellWindow, SettingsPageConfirmationAndAboutWindow) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    struct Case {
        const char* state;
        bool dialog_centred;
    };
    for (const Case c : {Case{"settings", false}, Case{"confirmation", true}, Case{"about", true},
                         Case{"create_triangulation", true}}) {
        SCOPED_TRACE(c.state);
        vantric::testing::TempDir dir;
        const auto session = settled_state(dir.path(), c.state);
        ASSERT_FALSE(session.values.at("window").empty()) << session.stderr_text;
        ASSERT_EQ(session.values.at("import_status"), "0");
        ASSERT_EQ(session.values.at("settle_status"), "0");
        keep_artifact(session.screenshot, c.state);

        const test::Screenshot shot = test::decode_screenshot(session.screenshot, dir.path());
        ASSERT_GE(shot.width, 900);
        ASSERT_GE(shot.height, 500);
        const int cx = shot.width / 2, cy = shot.height / 2;
        const auto scene = test::window_layout(float(shot.width), float(shot.height)).scene;
        if (c.dialog_centred)
            EXPECT_GT(shot.brightness(cx, cy), 600);
        else
            EXPECT_LT(shot.brightness(int((scene.left + scene.right) / 2), int((scene.top + scene.bottom) / 2)), 450)
                << "no start screen or dialog over the scene";
        // The side bar with the settings page, in the light theme, left of the scene.
        EXPECT_GT(shot.brightness(100, cy), 600);
        expect_clean_end(session);
    }
}

// Create Block Model opened on a drill-hole collection, and a kriged model coloured by its grade with its legend
// in the properties panel.
TEST(ShellWindow, KrigingDialogAndAColouredBlockModel) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    for (const char* state : {"kriging", "block_model"}) {
        SCOPED_TRACE(state);
        vantric::testing::TempDir dir;
        const auto session = settled_state(dir.path(), state);
        ASSERT_FALSE(session.values.at("window").empty()) << session.stderr_text;
        ASSERT_EQ(session.values.at("settle_status"), "0");
        keep_artifact(session.screenshot, state);

        const test::Screenshot shot = test::decode_screenshot(session.screenshot, dir.path());
        ASSERT_GE(shot.width, 900);
        ASSERT_GE(shot.height, 500);
        if (std::string(state) == "kriging")
            EXPECT_GT(shot.brightness(shot.width / 2, shot.height / 2), 600) << "the dialog in the light theme's fill";
        else
            EXPECT_GT(shot.saturated(shot.width / 3, 0, shot.width, shot.height, 120), 2000)
                << "blocks in the ramp's green, yellow and red over the dark scene";
        expect_clean_end(session);
    }
}

// The engineering-drawing dialog over a saved pit design in the smallest window: its preview shows the map of
// the pit's rings in the sheet's frame (not the placeholder of an empty map), the whole dialog fits, Export
// PNG included, and a close request ends the program without a question (kept as artifacts/drawing.png).
TEST(ShellWindow, EngineeringDrawingDialogPreviewsThePitAndFitsTheWindow) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    vantric::testing::TempDir dir;
    const auto session = settled_state(dir.path(), "drawing");
    ASSERT_FALSE(session.values.at("window").empty()) << session.stderr_text;
    ASSERT_EQ(session.values.at("settle_status"), "0");
    keep_artifact(session.screenshot, "drawing");
    expect_clean_end(session, "the saved project closes without asking" ": ");

    const test::Screenshot shot = test::decode_screenshot(session.screenshot, dir.path());
    ASSERT_EQ(shot.width, 900);
    ASSERT_EQ(shot.height, 500);
    // The dialog is 760 points wide and centred; its preview column, 250 wide, starts 8 in.
    const int left = shot.width / 2 - 380, preview_left = left + 8, preview_right = preview_left + 250;
    // The map is drawn over the scene's dark background; an empty map is a light placeholder.
    int x0 = shot.width, x1 = 0, y0 = shot.height, y1 = 0, dark = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = preview_left; x < preview_right; ++x)
            if (shot.brightness(x, y) < 200) {
                ++dark;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    ASSERT_GT(dark, 15000) << "the preview's map";
    // The rings lie about the map's centre: bright pixels in its middle half, where the background, grid and
    // the sheet's furniture are not.
    int rings = 0;
    for (int y = y0 + (y1 - y0) / 4; y < y1 - (y1 - y0) / 4; ++y)
        for (int x = x0 + (x1 - x0) / 4; x < x1 - (x1 - x0) / 4; ++x) rings += shot.brightness(x, y) > 600;
    EXPECT_GT(rings, 50) << "the pit's rings in the preview";
    // Export PNG, the one blue button, lies inside the window below its middle.
    int blue = 0;
    for (int y = shot.height / 2; y < shot.height; ++y)
        for (int x = left; x < left + 760; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(shot.rgb.data()) + (std::size_t(y) * shot.width + x) * 3;
            blue += p[2] > 150 && p[2] > p[0] + 80;
        }
    EXPECT_GT(blue, 800) << "the Export PNG button";
}

// Create Triangulation asked for two breaklines that cross at different heights: the job fails and Triangulation
// Failed shows its message in red; and Generate Terrain TIN with a budget whose memory estimate is past 6 GiB,
// its estimate box in the warning orange. Both kept as artifacts.
TEST(ShellWindow, TriangulationFailedAndTheTerrainTinMemoryWarning) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    struct Case {
        const char* state;
        int red_min, red_max, green_min, green_max, blue_max;  // the text colour sought, anti-aliasing allowed for
    };
    for (const Case c :
         {Case{"triangulation_failed", 200, 255, 90, 170, 170}, Case{"terrain_tin_warning", 240, 255, 90, 180, 130}}) {
        SCOPED_TRACE(c.state);
        vantric::testing::TempDir dir;
        const auto session = settled_state(dir.path(), c.state);
        ASSERT_FALSE(session.values.at("window").empty()) << session.stderr_text;
        ASSERT_EQ(session.values.at("settle_status"), "0");
        keep_artifact(session.screenshot, c.state);

        const test::Screenshot shot = test::decode_screenshot(session.screenshot, dir.path());
        ASSERT_GE(shot.width, 900);
        ASSERT_GE(shot.height, 500);
        EXPECT_GT(shot.brightness(shot.width / 2, shot.height / 2), 600) << "the dialog in the light theme's fill";
        int coloured = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = shot.width / 4; x < shot.width * 3 / 4; ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(shot.rgb.data()) + (std::size_t(y) * shot.width + x) * 3;
                coloured += p[0] >= c.red_min && p[0] <= c.red_max && p[1] >= c.green_min && p[1] <= c.green_max &&
                            p[2] <= c.blue_max;
            }
        // The other dialogs' screenshots hold a few dozen such pixels (the view's centre mark).
        EXPECT_GT(coloured, 150) << "the dialog's coloured text";
        expect_clean_end(session);
    }
}

// The nested pit benches with the slice-line tool holding its first point: one click in the scene enters the
// slice view. The view itself then shows only what lies in the slab, and the top-down preview in the scene's
// top-right corner the whole pit in plan with the slice marked (kept as artifacts/slice_view.png).
TEST(ShellWindow, ASliceLineClickShowsTheSliceAndThePitInTheTopDownPreview) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    vantric::testing::TempDir dir;
    const auto session = clicked_state(dir.path(), "slice", {85, 40});
    ASSERT_FALSE(session.values.at("window").empty()) << session.stderr_text;
    ASSERT_EQ(session.values.at("click_status"), "0");
    keep_artifact(session.clicked, "slice_view");

    const test::Screenshot shot = test::decode_screenshot(session.clicked, dir.path());
    ASSERT_EQ(shot.width, 1280);
    const auto scene = test::window_layout(float(shot.width), float(shot.height)).scene;
    // The benches' layer colour, anti-aliasing allowed for.
    const auto benches = [&](double x0, double y0, double x1, double y1) {
        int n = 0;
        for (int y = int(scene.top + y0 * (scene.bottom - scene.top)); y < int(scene.top + y1 * (scene.bottom - scene.top)); ++y)
            for (int x = int(scene.left + x0 * (scene.right - scene.left)); x < int(scene.left + x1 * (scene.right - scene.left)); ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(shot.rgb.data()) + (std::size_t(y) * shot.width + x) * 3;
                n += p[0] > 180 && p[1] > 140 && p[2] < 150 && p[0] - p[2] > 60;
            }
        return n;
    };
    EXPECT_GT(benches(0.75, 0.1, 1.0, 0.5), 200) << "the rings in plan in the top-down preview";
    EXPECT_LT(benches(0.0, 0.0, 0.5, 1.0), 100) << "the view across the slab, not the plan the click was made in";
    expect_clean_end(session);
}

// The nested pit benches in plan with Create Triangulation collecting: a click on the outer bench (resolved on
// the button's release, so that a drag could become a box) collects it alone, and it shows selected, in the
// selection blue instead of its layer's yellow, while the inner benches keep their colour (kept as
// artifacts/create_triangulation_click.png).
TEST(ShellWindow, ACollectingClickOnABenchSelectsThatBenchAlone) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    vantric::testing::TempDir dir;
    // 64 % and 10 % of 1280 × 800: on the outer ring's top, within the 8-point pick radius.
    const auto session = clicked_state(dir.path(), "create_triangulation_benches", {64, 10});
    ASSERT_FALSE(session.values.at("window").empty()) << session.stderr_text;
    ASSERT_EQ(session.values.at("click_status"), "0");
    const fs::path artifacts = vantric::testing::build_dir() / "artifacts";
    fs::create_directories(artifacts);
    fs::copy_file(session.clicked, artifacts / "create_triangulation_click.png", fs::copy_options::overwrite_existing);

    const test::Screenshot shot = test::decode_screenshot(session.clicked, dir.path());
    ASSERT_EQ(shot.width, 1280);
    const auto count = [&](int x0, int y0, int x1, int y1, bool blue) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const auto p = shot.at(x, y);
                n += blue ? p[2] > 180 && p[2] - p[0] > 80 : p[0] > 180 && p[1] > 140 && p[2] < 150 && p[0] - p[2] > 60;
            }
        return n;
    };
    // The outer ring's top arc left of the cursor marker, and the innermost ring's top.
    EXPECT_GT(count(680, 78, 780, 104, true), 30) << "the clicked outer bench is selected";
    EXPECT_LT(count(680, 78, 780, 104, false), 5);
    EXPECT_GT(count(760, 228, 870, 246, false), 10) << "the inner benches are not";
    EXPECT_EQ(count(760, 228, 870, 246, true), 0);
    EXPECT_EQ(session.values.at("exit"), "0") << session.stderr_text;
    EXPECT_EQ(session.stderr_text.find("Validation"), std::string::npos) << session.stderr_text;
}

// A new project that holds only a block model imported from a CSV file, as the import dialog asks for it: the
// load is logged with the grid the blocks lie on, and the view is framed on the blocks (kept as
// artifacts/csv_block_model.png). The import is unsaved work: a close request asks about it, and Save and
// Exit ends the program.
TEST(ShellWindow, ABlockModelImportedFromCsvIsDrawnAndItsGridNamed) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    if (!vantric::testing::have_program("jq")) GTEST_SKIP() << "jq is not installed";
    vantric::testing::TempDir dir;
    // A 4 × 3 × 2 grid of 10-metre blocks at mine coordinates far from the origin, the grade rising along x: the
    // view must be framed on the new model to show it.
    std::string csv = "x,y,z,dx,dy,dz,grade\n";
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 4; ++i)
                csv += std::to_string(499985 + 10 * i) + "," + std::to_string(6999990 + 10 * j) + "," +
                       std::to_string(285 + 10 * k) + ",10,10,10," + std::to_string(i + 0.5 * k) + "\n";
    vantric::testing::write_file(dir / "grades.csv", csv);
    const auto session = test::run_window_session(
        dir.path(),
        session_environment("csv_block_model") + " VANTRIC_STATE_PROJECT=" +
            (dir / "blocks.omf").string() + " VANTRIC_STATE_CSV=" + (dir / "grades.csv").string(),
        test::SessionEnd::SaveOnQuestion, test::SessionAction::None, "tests/programs/vantric_interface_states");
    ASSERT_FALSE(session.values.at("window").empty()) << session.stderr_text;
    ASSERT_EQ(session.values.at("import_status"), "0");
    const fs::path shot = session.screenshot;
    keep_artifact(shot, "csv_block_model");
    // A request lost right after start-up is sent again; the log below holds the one that arrived.
    EXPECT_LE(std::stoi(session.values.at("close_requests")), 3);
    expect_clean_end(session, "Save and Exit ends the program: ");

    const auto log = test::only_log_file(session.config_home / "vantric" / "logs");
    ASSERT_TRUE(log);
    const auto logged = [&](const std::string& start) {
        return run_command("jq -r 'select(.fields.message | startswith(\"" + start + "\")) | .fields.message' '" +
                           log->string() + "'")
            .out;
    };
    EXPECT_EQ(logged("Loaded block model"),
              "Loaded block model 'grades': 24 blocks (24 renderable), grid 4x3x2, 1 variables\n");
    EXPECT_EQ(logged("User requested exit"),
              "User requested exit (project export or unsaved-work confirmation required)\n");

    // In the view, the blocks' colours: pixels far from grey, which neither the background nor the grid is.
    const test::Screenshot pixels = test::decode_screenshot(shot, dir.path());
    ASSERT_GE(pixels.width, 900);
    // The axis gizmo and the view toolbar, which stand over the view, are left out.
    const auto layout = test::window_layout(float(pixels.width), float(pixels.height));
    const auto& scene = layout.scene;
    std::size_t coloured = 0;
    for (int y = int(scene.top) + 1; y < int(scene.bottom) - 1; ++y)
        for (int x = int(scene.left) + 1; x < int(scene.right) - 1; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            if ((layout.axis_gizmo && layout.axis_gizmo->contains(px, py)) ||
                (layout.view_toolbar_column && layout.view_toolbar_column->contains(px, py)))
                continue;
            const auto* p = reinterpret_cast<const unsigned char*>(pixels.rgb.data()) + (std::size_t(y) * pixels.width + x) * 3;
            if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60) ++coloured;
        }
    EXPECT_GT(coloured, 4000u) << "pixels of the blocks' colours in the view (the axis lines have far fewer)";
}

}  // namespace
}  // namespace vantric::app
