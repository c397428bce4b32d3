// The frame builder driven headless through the toolkit: what it lays out and draws for the App's state, and
// which command each of its controls pushes when clicked or keyed.
#include "app/ui/shell/frame_ui.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <functional>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "fake_window.h"
#include "app/ui/shell/frame_layout.h"
#include "app/ui/shell/start_screen.h"
#include "app/ui/shell/top_down_preview_widget.h"
#include "rendering/graphics/frame_overlay.h"
#include "support/ui_harness.h"
#include "ui/icons/icon_buttons.h"
#include "ui/icons/icon_set.h"
#include "ui/shell/chrome.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/theme.h"

namespace vantric::app::ui::shell {
namespace {

namespace tk = vantric::ui::toolkit;
namespace vs = vantric::ui::shell;
using commands::CommandKind;
using vantric::testing::UiHarness;

// One App and overview drawn frame after frame; the commands of every frame are collected.
struct Shell {
    App app;
    ProjectOverview overview;
    rendering::graphics::FrameOverlayInfo overlay;
    // Grows across frames and is never cleared by Shell itself; a test that clicks more than once
    // clears it between clicks.
    std::vector<commands::Command> pushed;
    SceneRect scene;
    // Overwritten on every frame, so it tells only about the last one drawn.
    bool escape_left = false;      // an Escape press was still there after the builder
    tk::Id next_auto_id = 0;       // the root's next automatic id after the builder

    // Begins with the start screen showing and no project. Tests of the frame behind it turn
    // show_start_screen off before their first frame.
    Shell() {
        overview.show_start_screen = true;
        overlay.view_forward = {0, 0, -1};  // looking straight down, north up
        overlay.view_up = {0, 1, 0};
    }

    // The order inside matters: the frame is built first and only then is Escape asked for, so the
    // press is seen here only if nothing in the frame took it. Asking consumes it. The returned
    // function points at this Shell, which must outlive it.
    UiHarness::Builder builder() {
        return [this](tk::Region& root) {
            std::vector<commands::Command> frame;
            build_frame_ui(root, app, overview, frame, overlay, scene);
            escape_left = root.consume_escape();
            next_auto_id = root.next_auto_id();
            for (auto& c : frame) pushed.push_back(std::move(c));
        };
    }

    std::vector<CommandKind> kinds() const {
        std::vector<CommandKind> out;
        for (const auto& c : pushed) out.push_back(c.kind());
        return out;
    }
};

// At the smallest window the Parts allow, each of the eight view buttons is on the screen and answers a click;
// the column used to run off below the scene after the second.
TEST(FrameUi, EveryViewButtonCanBeClickedAtTheSmallestWindow) {
    Shell shell;
    shell.overview.show_start_screen = false;
    shell.app.view.start_screen_dismissed = true;
    UiHarness ui({900, 500});
    ui.settle(shell.builder());
    // The test works out the column with the same place_scene_anchors the layout tests cover, from
    // the scene the frame reported, so it needs no fixed button coordinates.
    const vs::Rect scene{shell.scene.left, shell.scene.top, shell.scene.right, shell.scene.bottom};
    std::optional<vs::Rect> gizmo, column;
    place_scene_anchors(scene, shell.app.settings.show_world_axis_gizmo, gizmo, column);
    ASSERT_TRUE(column);
    const std::uint32_t rows = view_toolbar_rows(*column);
    std::vector<CommandKind> clicked;
    bool xray = false, exaggeration = false;
    for (std::uint32_t i = 0; i < 8; ++i) {
        // Buttons fill one column from top to bottom before the next begins: i / rows is the
        // column and i % rows the row. With five rows, button 6 lies in column 1, row 1, so its
        // centre is 45 points right of and 45 below the corner.
        const tk::Vec2 centre{column->left + 30.0f * float(i / rows) + 15.0f, column->top + 30.0f * float(i % rows) + 15.0f};
        shell.pushed.clear();
        ui.click(centre, shell.builder());
        ui.settle(shell.builder());
        for (const CommandKind kind : shell.kinds()) clicked.push_back(kind);
        // Two of the eight buttons change the App directly and push nothing, so their effect is
        // gathered from the state. The flags are or-ed together because a later click must not
        // wipe out what an earlier one showed.
        xray = xray || shell.app.view.xray_enabled;
        exaggeration = exaggeration || shell.app.dialogs.vertical_exaggeration_panel_open;
        // Closes the panel again so that it is not open over the buttons still to be clicked.
        shell.app.dialogs.vertical_exaggeration_panel_open = false;
    }
    // The comparison includes the order, which is the order of the places in the column. Six
    // commands and the two state changes below account for all eight buttons.
    EXPECT_EQ(clicked, (std::vector<CommandKind>{CommandKind::ResetView, CommandKind::ZoomToExtents,
                                                 CommandKind::SetPointVisibility, CommandKind::SetWireframeVisibility,
                                                 CommandKind::SelectTool, CommandKind::SetFlyMode}));
    EXPECT_TRUE(xray);
    EXPECT_TRUE(exaggeration);
}

TEST(FrameUi, StartScreenAndStatusBarWithNoProject) {
    Shell shell;
    UiHarness ui;
    ui.settle(shell.builder());
    for (const char* text : {"Project", "Application", "New project", "Load project", "Website", "Close",
                             "Vantric: 0.3.0", start_screen_copyright_line, "Vantric 0.3.0", "Selected: 0", "X: --",
                             "Y: --", "Z: --"})
        EXPECT_TRUE(ui.has_text(text)) << text << "\n" << ui.all_text();
    // No newer release is set in this App, so neither the notice nor its button may appear.
    EXPECT_FALSE(ui.has_text("is available"));
    EXPECT_FALSE(ui.has_text("Download"));
    // Drawing alone must not request anything; a command here would have come from a frame without
    // input.
    EXPECT_TRUE(shell.pushed.empty());

    // The start screen lies centred on the window.
    const auto tile = ui.find_text("Load project");
    ASSERT_TRUE(tile);
    // 640 is the middle of the default 1280-point window and 250 half the width of the 500-point
    // splash, so the tile has to lie within the splash's span.
    EXPECT_GT(tile->left(), 640.0f - 250.0f);
    EXPECT_LT(tile->right(), 640.0f + 250.0f);

    // Clearing the flag in the overview is enough to take the screen away on the next frames; no
    // command is involved.
    shell.overview.show_start_screen = false;
    ui.settle(shell.builder());
    EXPECT_FALSE(ui.has_text("New project"));
}

TEST(FrameUi, StartScreenDrawsTheSplashAndTheTileIconsOfTheTheme) {
    namespace icons = vantric::ui::icons;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Shell shell;
        UiHarness ui;
        // The theme is set before the first frame, since the frame asks for its pictures while it
        // is being built; a change afterwards could leave icons of both themes in the cache.
        tk::refresh_theme(ui.context(), dark);
        ui.settle(shell.builder());
        const icons::IconTextureCache& cache = icons::icon_textures(ui.context());
        for (const auto icon : {icons::Icon::CreateProject, icons::Icon::OpenProject, icons::Icon::OpenWebsite,
                                icons::Icon::CloseProject}) {
            // The lookup takes the source and the size in points, so an icon loaded at another
            // size than 22 counts as missing.
            EXPECT_TRUE(cache.holds(icons::icon_source(icon, dark).uri, 22)) << icons::icon_info(icon).name;
            // The other theme's picture must be absent, which catches a screen that loads both or
            // picks by a fixed theme.
            EXPECT_FALSE(cache.holds(icons::icon_source(icon, !dark).uri, 22)) << icons::icon_info(icon).name;
        }
        EXPECT_TRUE(cache.holds(icons::icon_source(icons::Icon::Splash, dark).uri, 500, 120));
        // Five pictures drawn on the start screen: the splash and the four tiles' icons.
        const auto tile = ui.find_run("New project");
        // The run tells which draw list the tile was drawn into, so only the pictures of that list
        // are counted.
        ASSERT_TRUE(tile);
        std::size_t images = 0;
        // Text and plain shapes use the font texture, so a command with another texture is a
        // picture. Commands without elements draw nothing and are skipped.
        for (const ImDrawCmd& cmd : ui.last_frame().draw_lists[tile->draw_list]->CmdBuffer)
            if (cmd.ElemCount > 0 && cmd.TextureId != reinterpret_cast<ImTextureID>(std::uintptr_t{tk::kFontTexture}))
                ++images;
        EXPECT_EQ(images, 5u);
    }
}

TEST(FrameUi, UpdateNoticeNamesTheNewerVersion) {
    Shell shell;
    // A stored release is what brings up the notice; the version tests without it see none.
    shell.app.jobs.latest_release = "0.4.0";
    UiHarness ui;
    ui.settle(shell.builder());
    EXPECT_TRUE(ui.has_text("Vantric 0.4.0 is available")) << ui.all_text();
    EXPECT_TRUE(ui.has_text("Currently installed: 0.3.0"));
    ASSERT_TRUE(ui.click_text("Download", shell.builder()));
    // Download opens a page and is not a command, so the list stays empty even after the click.
    EXPECT_TRUE(shell.pushed.empty());
}

TEST(FrameUi, ControlsPushTheirCommand) {
    struct Case {
        const char* name;
        std::optional<CommandKind> kind;  // none: the control pushes nothing
    };
    const Case cases[] = {
        {"New project", CommandKind::CreateProject},
        {"Load project", CommandKind::OpenProject},
        {"Close", CommandKind::DismissStartScreen},
        {"Website", std::nullopt},
    };
    // Each control gets its own Shell, because a click such as Close may change what is on the
    // screen for the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        UiHarness ui;
        ui.settle(shell.builder());
        ASSERT_TRUE(ui.click_text(c.name, shell.builder())) << ui.all_text();
        // The whole list is compared, so a second command from the same click, or one from a later
        // frame, fails too.
        if (c.kind)
            EXPECT_EQ(shell.kinds(), std::vector<CommandKind>{*c.kind});
        else
            EXPECT_TRUE(shell.pushed.empty());
    }
}

TEST(FrameUi, WebsiteAndDownloadOpenTheVendorsPages) {
    Shell shell;
    shell.app.jobs.latest_release = "0.4.0";
    UiHarness ui;
    // One builder serves all the frames below; it refers to the Shell, so state set by one frame
    // is there for the next.
    const UiHarness::Builder recording = shell.builder();
    ui.settle(recording);
    // The page is asked for in the frame in which the click lands, and opened after it.
    const auto link_after_click = [&](const char* text) {
        const auto rect = ui.find_text(text);
        // If the text is not on the screen, the result is a string such as "no Website", which
        // matches no address and names the missing control in the failure.
        if (!rect) return std::string("no ") + text;
        ui.move_pointer(rect->center());
        ui.settle(recording);
        // Press and release each get a single frame, and none is drawn after them. The request is
        // thus read right after the frame with the release, while it is still there to be read.
        ui.press();
        ui.frame(recording);
        ui.release();
        ui.frame(recording);
        return shell.app.frame.web_address_request.value_or("");
    };
    EXPECT_EQ(link_after_click("Website"), vendor_web_site());
    EXPECT_EQ(link_after_click("Download"), vendor_downloads_page());
    EXPECT_TRUE(vendor_downloads_page().ends_with("/downloads/"));
    EXPECT_TRUE(shell.pushed.empty());
}

TEST(FrameUi, EscapeClosesTheStartScreenOnceAndIsConsumed) {
    Shell shell;
    UiHarness ui;
    ui.settle(shell.builder());
    ui.press_key(tk::Key::Escape, shell.builder());
    // A list of exactly one entry is the "once" of the test's name: frames drawn after the key
    // press must not dismiss the screen again.
    EXPECT_EQ(shell.kinds(), std::vector<CommandKind>{CommandKind::DismissStartScreen});
    EXPECT_FALSE(shell.escape_left);

    // Without the start screen the press is left for whatever asks next.
    Shell project;
    // A separate Shell and harness are used, so neither the earlier press nor its dismissal can
    // influence this half.
    project.overview.show_start_screen = false;
    UiHarness other;
    other.settle(project.builder());
    other.press_key(tk::Key::Escape, project.builder());
    EXPECT_TRUE(project.pushed.empty());
    EXPECT_TRUE(project.escape_left);
}

TEST(FrameUi, WindowCloseButtonAsksForTheExitFlow) {
    Shell shell;
    shell.overview.show_start_screen = false;
    UiHarness ui;
    ui.settle(shell.builder());
    // The three window buttons have their centres 14, 42 and 70 points from the right edge, 28
    // apart, and 10 points down in the menu bar. This is the rightmost.
    ui.click(tk::Vec2{1280.0f - 14.0f, 10.0f}, shell.builder());
    // The button requests the exit as a command instead of closing the window, which leaves room
    // for the question about unsaved changes.
    EXPECT_EQ(shell.kinds(), std::vector<CommandKind>{CommandKind::RequestExit});
}

TEST(FrameUi, WindowButtonsMinimiseAndMaximiseTheWindowAtOnce) {
    Shell shell;
    shell.overview.show_start_screen = false;
    // Shared with the App's view, so the test can read the requests that the frame makes on the
    // window.
    const auto window = std::make_shared<test::FakeWindow>();
    shell.app.view.window = window;
    UiHarness ui;
    ui.settle(shell.builder());
    ui.click(tk::Vec2{1280.0f - 70.0f, 10.0f}, shell.builder());
    EXPECT_EQ(window->minimise_requests, 1);
    // Checked between the two clicks, so that the maximise request seen below can only come from
    // the second one.
    EXPECT_FALSE(window->maximise_request);
    ui.click(tk::Vec2{1280.0f - 42.0f, 10.0f}, shell.builder());
    EXPECT_EQ(window->maximise_request, true) << "a window that is not maximised is maximised";
    // Still one: the click on the middle button must not count as another minimise.
    EXPECT_EQ(window->minimise_requests, 1);
    EXPECT_TRUE(shell.pushed.empty()) << "the window buttons push no command";
}

TEST(FrameUi, GizmoAxisEndsSetTheStandardView) {
    struct Case {
        const char* name;
        // Screen y grows downwards while the view has north up, so the +Y end lies at a negative
        // offset and the -Y stalk at a positive one.
        tk::Vec2 offset;  // from the gizmo's centre
        std::optional<std::uint8_t> view;
    };
    // With the overlay looking straight down, X points right and Y up on the screen. The stalk
    // case is 5 points off its axis and must still be hit; the corner case lies between the axes
    // and must hit nothing.
    const Case cases[] = {
        {"+X end", {33, 0}, 5},
        {"-Y stalk", {5, 23.5f}, 3},
        {"+Y end", {0, -31}, 2},
        {"empty corner", {-20, -20}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        shell.overview.show_start_screen = false;
        UiHarness ui;
        ui.settle(shell.builder());
        // The square is 76 points, 16 in from the scene's top-right corner.
        const tk::Vec2 centre{shell.scene.right - 16.0f - 38.0f, shell.scene.top + 16.0f + 38.0f};
        // The centre is 16 + 38 = 54 points in from the scene's right edge, so the +X case clicks
        // 54 - 33 = 21 points from it.
        ui.click(centre + c.offset, shell.builder());
        if (c.view) {
            // Stops the test here if the command is missing, since the next line reads the first
            // entry.
            ASSERT_EQ(shell.kinds(), std::vector<CommandKind>{CommandKind::SetStandardView});
            EXPECT_EQ(shell.pushed[0].get<commands::payload::StandardView>().view, *c.view);
        } else {
            EXPECT_TRUE(shell.pushed.empty());
        }
    }
}

TEST(FrameUi, SceneRectangleFollowsTheChromeAndTheWindowsHeight) {
    struct Case {
        const char* name;
        tk::Vec2 screen;
        bool chrome;
        float left, top, right;
    };
    const Case cases[] = {
        // 3 chrome + 280 side bar + 66 tool bar (two columns beside the 200-point console, 6 of chrome) + 3 scene
        // strip; from the top the menu bar (its titles one 18-point interaction height, 2 of margin above and
        // below), the 34-point style row and the chrome.
        {"chrome on", {1280, 800}, true, 352, 62, 1274},
        {"chrome off", {1280, 800}, false, 340, 56, 1280},
        // Too short for one 30-point row: all 17 buttons in one row, 510 wide plus the chrome's 6.
        {"very short, chrome on", {1280, 150}, true, 3 + 280 + 516 + 3, 62, 1274},
        {"very short, chrome off", {1280, 150}, false, 280 + 510, 56, 1280},
    };
    // The setting is made before the first frame, and the harness takes the case's own window
    // size, so each row is a layout from scratch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        shell.overview.show_start_screen = false;
        shell.app.settings.panel_chrome = c.chrome;
        UiHarness ui(c.screen);
        ui.settle(shell.builder());
        EXPECT_EQ(shell.scene.left, c.left);
        // With chrome the top is 22 + 34 points of bars and two strips of 3, which makes 62;
        // without it the strips go and 56 is left.
        EXPECT_EQ(shell.scene.top, c.top);
        EXPECT_EQ(shell.scene.right, c.right);
        // The builder must also store the setting in the interface context, where other widgets
        // can read it; the layout alone would not show that.
        EXPECT_EQ(vantric::ui::shell::chrome_edges_enabled(ui.context()), c.chrome);
    }
}

TEST(FrameUi, HiddenConsoleStillAdvancesTheAutomaticIds) {
    tk::Id with_console = 0, without_console = 0;
    // Draws the same frame with and without the console and notes the root's next automatic id
    // from each.
    for (const bool console : {true, false}) {
        Shell shell;
        shell.overview.show_start_screen = false;
        shell.app.settings.show_console = console;
        UiHarness ui;
        ui.settle(shell.builder());
        (console ? with_console : without_console) = shell.next_auto_id;
    }
    // Guards the comparison below, which would also hold if both values had stayed at their
    // initial zero.
    EXPECT_NE(with_console, 0u);
    // Equal ids mean that whatever is built after the console keeps its identity when the console
    // is switched off. If the hidden console skipped its share, those widgets would get other ids
    // and lose state kept under them.
    EXPECT_EQ(with_console, without_console);
}

TEST(FrameUi, ChromeHitTestResizesAtTheEdgesAndDragsByTheTitle) {
    Shell shell;
    shell.overview.show_start_screen = false;
    // The test provides the object and the frame fills it in; the reference taken below stays
    // valid because the App keeps the pointer.
    shell.app.frame.chrome_hit_areas = std::make_shared<ChromeHitAreas>();
    UiHarness ui;
    ui.settle(shell.builder());
    const ChromeHitAreas& areas = *shell.app.frame.chrome_hit_areas;
    EXPECT_EQ(areas.controls.size(), 4u);  // the three window buttons and the menu titles
    EXPECT_EQ(areas.title.left, 0.0f);
    EXPECT_EQ(areas.title.right, 1280.0f);
    using H = platform::window::HitTestResult;
    struct Case {
        const char* name;
        float x, y;
        H result;
    };
    // The corners reach further than the edges: at x 1, a point 6 down still resizes from the top
    // left, while one 400 down resizes only the left side. Buttons and menu titles lie in the
    // title strip but answer Normal, so a press there is a click and not a drag.
    const Case cases[] = {
        {"top edge", 600, 1, H::ResizeTop},        {"top-left corner", 1, 1, H::ResizeTopLeft},
        {"left edge near the top", 1, 6, H::ResizeTopLeft}, {"left edge", 1, 400, H::ResizeLeft},
        {"right edge", 1279, 400, H::ResizeRight}, {"bottom-right corner", 1279, 799, H::ResizeBottomRight},
        {"bottom edge", 600, 799, H::ResizeBottom}, {"title area", 600, 10, H::Draggable},
        {"close button", 1266, 10, H::Normal},     {"scene", 640, 400, H::Normal},
        {"the File menu's title", 30, 10, H::Normal},
    };
    for (const auto& c : cases) EXPECT_EQ(chrome_hit_test(areas, c.x, c.y), c.result) << c.name;
    // A maximised window has no resize bands.
    ChromeHitAreas maximised = areas;
    // A band of zero width matches no point, so the same places fall through to what lies beneath:
    // the top edge becomes draggable title, the left edge ordinary content.
    maximised.edge = 0.0f;
    EXPECT_EQ(chrome_hit_test(maximised, 600, 1), H::Draggable);
    EXPECT_EQ(chrome_hit_test(maximised, 1, 400), H::Normal);
}

TEST(FrameUi, ChromeFlagReadsTrueWhenNothingIsStored) {
    // No frame is drawn and nothing written to the context, so this reads the default on its own.
    UiHarness ui;
    EXPECT_TRUE(vantric::ui::shell::chrome_edges_enabled(ui.context()));
}

TEST(FrameUi, StatusBarReadoutsAndTheContextWindowTitle) {
    Shell shell;
    shell.overview.show_start_screen = false;
    // Turns on the frame rate readout; with no rate measured yet it shows dashes instead of a
    // number.
    shell.app.settings.frame_counter_enabled = true;
    shell.app.items.selection = {{model::EntityKind::DrillHole, 4}};
    shell.app.dialogs.viewport_context_menu_open = true;
    shell.app.dialogs.context_menu_position = {400, 300};
    // The three values cover a sign with a thousands separator, a small number that rounds to
    // 0.00, and rounding up over two separators: 7654321.126 becomes 7,654,321.13.
    shell.app.tools.cursor_world = model::Vec3{-1234.5, 0.004, 7654321.126};
    UiHarness ui;
    ui.settle(shell.builder());
    for (const char* text : {"Selected: 1", "FPS: --", "X: -1,234.50", "Y: 0.00", "Z: 7,654,321.13",
                             "Drill Hole Properties"})
        EXPECT_TRUE(ui.has_text(text)) << text << "\n" << ui.all_text();
    // The context window's top-left corner is 4 points right of and below the pointer.
    const auto title = ui.find_text("Drill Hole Properties");
    ASSERT_TRUE(title);
    // The title sits inside the window by some margin, so the test allows up to 16 points beyond
    // the corner at 400 + 4 instead of fixing the exact inset.
    EXPECT_GE(title->left(), 404.0f);
    EXPECT_LT(title->left(), 420.0f);
    EXPECT_GE(title->top(), 304.0f);
}

TEST(FrameUi, SmallDialogTitles) {
    // Each dialog alone: they all open centred on the window.
    const std::vector<std::pair<const char*, std::function<void(App&)>>> cases = {
        {"Rename Raster",
         [](App& app) {
             app.dialogs.rename_dialog =
                 RenameDialogState{model::DatasetRef{model::DatasetRef::Raster{model::RasterTextureId{2}}}, "Ortho"};
         }},
        {"Set Y", [](App& app) { app.dialogs.axis_value_dialog = AxisValueDialogState{{model::ObjectId{1}}, 10.0, 1}; }},
        {"Insert Point at Elevation",
         [](App& app) {
             app.dialogs.insert_at_elevation_dialog = InsertAtElevationDialogState{{model::ObjectId{1}}, 1.0, "1"};
         }},
        {"About Vantric", [](App& app) { app.dialogs.about_dialog_open = true; }},
    };
    for (const auto& [title, open] : cases) {
        SCOPED_TRACE(title);
        Shell shell;
        shell.overview.show_start_screen = false;
        // Opens the dialog before the first frame, so the title has to appear without the frame
        // having been drawn closed first.
        open(shell.app);
        UiHarness ui;
        ui.settle(shell.builder());
        EXPECT_TRUE(ui.has_text(title)) << ui.all_text();
    }
}

TEST(FrameUi, SettingsPageConfirmationAndAboutWindowShowTheirTexts) {
    // The states the program's window test photographs, each over the side bar's settings page.
    const std::vector<std::string> settings = {"Interface", "Background", "Dark mode",   "Show console",
                                               "Panel chrome", "World axis gizmo", "XY grid", "Scale bar"};
    struct Case {
        const char* name;
        std::function<void(App&)> open;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"settings", [](App&) {}, {}},
        {"confirmation", [](App& app) { app.dialogs.exit_confirmation_open = true; },
         {"Exit: Unsaved Changes", "Save the modified project before exiting?", "Save and Exit", "Exit Without Saving",
          "Cancel"}},
        {"about", [](App& app) { app.dialogs.about_dialog_open = true; },
         {"About Vantric", "Vantric 0.3.0", "A free open-source mine design application.", "Third-party components",
          "Website", "Source Code", "Close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        shell.overview.show_start_screen = false;
        c.open(shell.app);
        UiHarness ui;
        ui.settle(shell.builder());
        for (const auto& text : settings) EXPECT_TRUE(ui.has_text(text)) << text << "\n" << ui.all_text();
        for (const auto& text : c.texts) EXPECT_TRUE(ui.has_text(text)) << text << "\n" << ui.all_text();
        EXPECT_FALSE(ui.has_text("New project"));
        // Opening a window by its state must not by itself request anything, least of all the exit
        // while the confirmation is still unanswered.
        EXPECT_TRUE(shell.pushed.empty());
    }
}

TEST(FrameUi, TheAboutBodyKeepsInsideTheWindowsMargins) {
    // The window is at most 460 points wide with 14-point side margins. A program drawn only on events shows
    // the window's second frame (the first measures it), so the body must keep within its margins from there.
    Shell shell;
    shell.overview.show_start_screen = false;
    shell.app.dialogs.about_dialog_open = true;
    UiHarness ui;
    const auto build = shell.builder();
    // Two single frames instead of settle, which could draw further frames and hide a body that
    // finds its width only later.
    ui.frame(build);
    ui.frame(build);
    const auto title = ui.find_run("About Vantric");
    // Both the title's run and the window's drawn box are needed: the run identifies the draw list
    // of the window, the box gives the outer edges that the margins are measured from.
    const auto box = ui.drawn_box("About Vantric");
    ASSERT_TRUE(title && box);
    // Start values far outside the screen and the wrong way round, so the first run of text
    // replaces both.
    float left = 1e9f, right = -1e9f;
    for (const auto& run : ui.texts())
        if (run.draw_list == title->draw_list && run.text != title->text) {
            left = std::min(left, run.rect.left());
            right = std::max(right, run.rect.right());
        }
    // 460 less two margins of 14 is 432; the half point on top allows for rounding, as does 13.5
    // in place of 14 below.
    EXPECT_LE(right - left, 432.5f);
    EXPECT_GE(left, box->left() + 13.5f);
    EXPECT_LE(right, box->right() - 13.5f);
    // Also shows that the body has text at all. Without any, the start values would meet the three
    // bounds above and they would prove nothing.
    EXPECT_TRUE(ui.has_wrapped_text("Vantric is free software"));
}

TEST(FrameUi, ToolOverlaysShowWhileTheirToolIsActiveAndStopAtTheScenesEdge) {
    // The overlays are recognised in the finished frame by their exact packed colour, alpha
    // included, so a change of colour in the drawing code has to be repeated here.
    const std::uint32_t pick_blue = tk::Color32{87, 163, 255, 255}.packed();
    const std::uint32_t marquee_fill = tk::Color32{80, 220, 100, 14}.packed();
    const std::uint32_t conflict_red = tk::Color32{245, 65, 65, 255}.packed();
    struct Case {
        const char* name;
        std::function<void(App&)> set;
        std::uint32_t colour;
        bool drawn;
    };
    // One picked vertex at (700, 400) with only the first of the two choices made. The two split
    // cases share it and differ in nothing but the active tool.
    const auto split = [](App& app) {
        app.tools.overlays.split.vertices = {vs::ScreenPoint{700, 400}};
        app.tools.overlays.split.chosen = {0, std::nullopt};
    };
    // Most cases come in pairs with the same overlay data, once with the condition that shows it
    // and once without. Data left over from a tool must not be drawn on its own.
    const Case cases[] = {
        {"split picks with the split tool", [&](App& app) { split(app); app.tools.active_tool = ToolKind::Split; }, pick_blue, true},
        {"split picks with another tool", [&](App& app) { split(app); app.tools.active_tool = ToolKind::Bezier; }, pick_blue, false},
        {"a marquee with both points", [](App& app) {
             app.tools.overlays.marquee_start = std::array<float, 2>{600, 300};
             app.tools.overlays.marquee_current = std::array<float, 2>{20, 20};
         }, tk::Color32{87, 163, 255, 14}.packed(), true},
        {"a marquee with its start only", [](App& app) { app.tools.overlays.marquee_start = std::array<float, 2>{600, 300}; },
         marquee_fill, false},
        {"conflicts with the failure report", [](App& app) {
             app.tools.overlays.conflict_points = {{700, 400}};
             app.dialogs.triangulation_failure = TriangulationFailureReport{};
         }, conflict_red, true},
        {"conflicts without the report", [](App& app) { app.tools.overlays.conflict_points = {{700, 400}}; }, conflict_red, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        shell.overview.show_start_screen = false;
        c.set(shell.app);
        UiHarness ui;
        ui.settle(shell.builder());
        // Gives the box around everything drawn in each colour, so one lookup answers both whether
        // an overlay is there and how far it reaches.
        const auto boxes = ui.colour_boxes();
        EXPECT_EQ(boxes.contains(c.colour), c.drawn);
        // A right-to-left drag out over the panels: the rectangle stops at the scene's top-left corner.
        if (c.drawn && c.colour == tk::Color32{87, 163, 255, 14}.packed()) {
            // The drag runs from (600, 300) to (20, 20), which lies left of and above the scene.
            // The left and top edges are held at the scene's, while the right edge stays at the
            // starting 600.
            EXPECT_NEAR(boxes.at(c.colour).left(), shell.scene.left, 0.5f);
            EXPECT_NEAR(boxes.at(c.colour).top(), shell.scene.top, 0.5f);
            EXPECT_NEAR(boxes.at(c.colour).right(), 600.0f, 0.5f);
        }
    }
}

TEST(FrameUi, MoveToLayerShowsOnlyWithAnActiveProject) {
    Shell shell;
    shell.overview.show_start_screen = false;
    // The dialog starts with no layer chosen; without an active project there is none to offer.
    shell.app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{{model::ObjectId{1}}, std::nullopt, false};
    UiHarness ui;
    ui.settle(shell.builder());
    EXPECT_FALSE(ui.has_text("Move to Layer"));
    // The frame drops the dialog's state and does not merely skip drawing it, so it cannot pop up
    // later when a project is opened.
    EXPECT_FALSE(shell.app.dialogs.move_to_layer_dialog);

    ProjectSummary project;
    // The project has to be marked active in its own summary, and the overview's
    // has_active_project set as well.
    project.is_active = true;
    project.layers.push_back(LayerSummary{"Pit", model::LayerId{4}});
    shell.overview.projects.push_back(project);
    shell.overview.has_active_project = true;
    // Set a second time because the frames above cleared it.
    shell.app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{{model::ObjectId{1}}, std::nullopt, false};
    ui.settle(shell.builder());
    EXPECT_TRUE(ui.has_text("Move to Layer")) << ui.all_text();
    ASSERT_TRUE(shell.app.dialogs.move_to_layer_dialog);
    // The open choice was filled in by the frame with the project's only layer, so the dialog
    // already has a valid target before anything is clicked.
    EXPECT_EQ(shell.app.dialogs.move_to_layer_dialog->layer, model::LayerId{4});
}

// The docked top-down preview of the slice view at the size the program's window takes on a 1280 × 800 screen
// and at the window it opens at (900 × 500): what the preview draws stays inside the scene and clear of the
// view-toolbar column and the axis gizmo, at full size rather than cut to a corner.
TEST(FrameUi, TheSlicePreviewIsDrawnWholeBesideTheViewToolbarColumn) {
    struct Case {
        tk::Vec2 screen;
        float side;  // 0: 0.24 of the scene's height, not checked here
    };
    // At 900 × 500 the toolbar wraps beside the gizmo from the scene's top, and the preview takes the room from
    // there down to 10 points above the scene's bottom.
    for (const Case c : {Case{{1280, 800}, 160}, Case{{900, 500}, 153}, Case{{1600, 1000}, 0}}) {
        SCOPED_TRACE(c.screen.x);
        Shell shell;
        shell.overview.show_start_screen = false;
        shell.app.view.start_screen_dismissed = true;
        // The preview belongs to the slice view, so the state is set before the first frame and
        // the settled layout already includes it.
        shell.app.view.slice_view_active = true;
        UiHarness ui(c.screen);
        ui.settle(shell.builder());
        const vs::Rect scene{shell.scene.left, shell.scene.top, shell.scene.right, shell.scene.bottom};
        std::optional<vs::Rect> gizmo, column;
        // Computes the column and the gizmo from the same scene and setting as the frame, to have
        // something independent of the preview to compare it with.
        place_scene_anchors(scene, shell.app.settings.show_world_axis_gizmo, gizmo, column);
        ASSERT_TRUE(column && gizmo);

        // Everything the preview's area draws (the placeholder until the renderer has drawn an image).
        char name[32];
        // ImGui keeps a window's name with its draw list. The area's name is its id as eight
        // hexadecimal digits behind "##area", so the list can be found by name without access to
        // the preview itself.
        std::snprintf(name, sizeof name, "##area%08x", unsigned(tk::make_id("overview_preview")));
        std::optional<vs::Rect> drawn;
        for (const ImDrawList* list : ui.last_frame().draw_lists) {
            // The name may be null, so that is tested first. The string_view makes the comparison
            // one of characters and not of pointers.
            if (!list->_OwnerName || std::string_view(list->_OwnerName) != name) continue;
            for (const ImDrawVert& v : list->VtxBuffer) {
                // The first vertex becomes the box, which the following ones widen. If no list
                // matches, the box stays empty and the assertion below stops the test.
                if (!drawn) drawn = vs::Rect{v.pos.x, v.pos.y, v.pos.x, v.pos.y};
                drawn->left = std::min(drawn->left, v.pos.x);
                drawn->top = std::min(drawn->top, v.pos.y);
                drawn->right = std::max(drawn->right, v.pos.x);
                drawn->bottom = std::max(drawn->bottom, v.pos.y);
            }
        }
        ASSERT_TRUE(drawn) << "the preview is drawn";
        if (c.side > 0) {
            // On the 1280 × 800 screen the scene is about 480 high, and 0.24 of that is roughly
            // 115, yet 160 is expected: the side does not shrink with the scene below that when
            // there is room.
            EXPECT_EQ(drawn->width(), c.side);
        }
        // Covers the largest screen, whose side is not given: whatever the share of the scene's
        // height comes to, it must be at least 160.
        EXPECT_GE(drawn->width(), c.side > 0 ? c.side : 160.0f);
        EXPECT_GE(drawn->width(), top_down_preview_min_side);
        // The preview is square. Being cut off at one side would show up here as a difference
        // between width and height.
        EXPECT_EQ(drawn->height(), drawn->width());
        EXPECT_LE(drawn->right, column->left - 10) << "10 points clear of the column";
        // True when the preview and the gizmo share some height, touching included. Only then does
        // the next check ask for 10 points between them sideways; a preview entirely below the
        // gizmo may reach under it.
        const bool beside_gizmo = drawn->top <= gizmo->bottom && drawn->bottom >= gizmo->top;
        EXPECT_TRUE(!beside_gizmo || drawn->right <= gizmo->left - 10) << "clear of the gizmo";
        EXPECT_GE(drawn->left, scene.left);
        EXPECT_GE(drawn->top, scene.top);
        EXPECT_LE(drawn->bottom, scene.bottom - 10) << "10 points above the scene's bottom";
        if (c.side != 120) {
            EXPECT_EQ(drawn->top, column->top) << "at the top of the column, as the layout has it";
        }
    }
}

}  // namespace
}  // namespace vantric::app::ui::shell
