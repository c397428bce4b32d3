/*
 * Checks the settings tabs by drawing them, working their controls and reading the commands
 * pushed. Edits go into app.dialogs.settings_window_copy, which exists once a tab has been drawn
 * and starts equal to app.settings. A finished edit that leaves the copy different from the live
 * settings pushes one UpdateSettings command with the complete copy. No test applies these
 * commands, so the live settings stay unchanged and remain the baseline for later clicks.
 */
#include "app/ui/dialogs/settings_page.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

using commands::Command;
using K = commands::CommandKind;
using vantric::testing::UiHarness;
namespace tk = vantric::ui::toolkit;

struct Page {
    App app;
    ProjectOverview overview;
    std::vector<Command> commands;
    UiHarness ui;
    PropertiesTab tab = PropertiesTab::Interface;
    bool edited = false;

    // The page in a 420-point host window, as the side bar holds it.
    UiHarness::Builder build() {
        return UiHarness::in_host_window(420.0f, [this](tk::Region& region) {
            settings_page(region, app, overview, tab, commands, edited);
        });
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) ui.frame(build());
    }
    // Call this before using the edit copy or searching for text, since both depend on frames
    // having been drawn.
    void show(PropertiesTab t) {
        tab = t;
        frames(3);
    }
    void click_at(std::pair<float, float> at) { ui.click(tk::Vec2{at.first, at.second}, build()); }
    // Returns the settings in the order they were pushed. A command of another kind is reported as
    // a failure here, so callers need not check the kind themselves.
    std::vector<AppSettings> pushed() const {
        std::vector<AppSettings> out;
        for (const auto& c : commands) {
            EXPECT_EQ(c.kind(), K::UpdateSettings);
            out.push_back(c.get<commands::payload::Settings>().settings);
        }
        return out;
    }
    // The value column's centre on the row of `caption`: the rows end 10 points inside the host's content.
    std::optional<std::pair<float, float>> toggle_of(std::string_view caption) const {
        // Only the height comes from the caption; x is fixed at 8 + 394 - 16 = 386. It therefore
        // depends on the 420-point width in build() and must change with it. A caption that is not
        // on screen gives nullopt.
        const auto row = ui.find_text(caption);
        if (!row) return std::nullopt;
        return std::make_pair(8.0f + (420.0f - 16.0f - 10.0f) - 16.0f, row->center().y);
    }
};

TEST(SettingsPage, EveryTabShowsItsHeadingAndCaptions) {
    struct Case {
        PropertiesTab tab;
        std::vector<const char*> texts;
    };
    // The values listed, such as "144 FPS" and "0.0030", are the defaults of AppSettings as the
    // page formats them, so a changed default or format must be changed here too. The bytes C2 B0
    // are the degree sign in UTF-8.
    const std::vector<Case> cases = {
        {PropertiesTab::Interface, {"Interface", "Background", "Dark mode", "Show console", "Panel chrome", "World axis gizmo",
                                    "XY grid", "Scale bar"}},
        {PropertiesTab::Camera, {"Camera", "Plan Mode", "Orbit sensitivity", "0.0030", "Zoom to cursor", "Fly Mode",
                                 "Field of view", "40.00\xC2\xB0", "Near clip limit", "0.25m", "Max clip span",
                                 "Restore Defaults"}},
        {PropertiesTab::Performance, {"Performance", "Snap polling", "30 Hz", "Frame rate cap", "144 FPS",
                                      "Cap while resizing", "80 FPS", "Block model downscale", "1x",
                                      "Reflective block edges", "Downscale rasters", "Restore Defaults"}},
        {PropertiesTab::Developer, {"Developer", "Frame counter", "Colour GPU chunks", "Camera clip planes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tab));
        // A fresh page for each tab makes the edit copy start anew, so no case sees what an
        // earlier one left behind.
        Page page;
        page.show(c.tab);
        for (const char* text : c.texts) EXPECT_TRUE(page.ui.has_text(text)) << text;
        EXPECT_TRUE(page.commands.empty()) << "showing pushes nothing";
        ASSERT_TRUE(page.app.dialogs.settings_window_copy) << "the edit copy starts as the live settings";
        EXPECT_EQ(*page.app.dialogs.settings_window_copy, page.app.settings);
    }
}

TEST(SettingsPage, AToggleCommitsAtOnceWithTheCompleteSettings) {
    Page page;
    // Set before the first frame, so that the edit copy takes over the 99 when it is made from the
    // live settings.
    page.app.settings.frame_rate_cap = 99;  // another tab's value travels with the command
    page.show(PropertiesTab::Interface);
    const auto at = page.toggle_of("Dark mode");
    ASSERT_TRUE(at);
    page.click_at(*at);
    const auto pushed = page.pushed();
    ASSERT_EQ(pushed.size(), 1u);
    // Built from the live settings with a single flag flipped, so the comparison also fails if any
    // other field changed on the way.
    AppSettings want = page.app.settings;
    want.dark_mode = !want.dark_mode;
    EXPECT_EQ(pushed[0], want);
    EXPECT_EQ(page.app.settings.dark_mode, AppSettings{}.dark_mode) << "the live settings wait for the command";
}

TEST(SettingsPage, DraggingAFieldShowsEveryValueAndPushesOnceOnRelease) {
    Page page;
    page.show(PropertiesTab::Performance);
    const auto field = page.ui.find_text("144 FPS");
    ASSERT_TRUE(field);
    // The pointer rests on the field for one frame before the press, and the press gets its own
    // frame before the drag begins.
    page.ui.move_pointer(field->center());
    page.ui.frame(page.build());
    page.ui.press();
    page.ui.frame(page.build());
    for (int step = 1; step <= 14; ++step) {
        // Offsets count from the field's centre and do not add up, so the pointer moves from 4 to
        // 56 points right of it.
        page.ui.move_pointer(field->center() + tk::Vec2{step * 4.0f, 0.0f});
        page.ui.frame(page.build());
        // Compares the text with the edit copy instead of fixed numbers, so the test does not
        // depend on how many FPS a point of drag is worth.
        EXPECT_TRUE(page.ui.has_text(std::to_string(page.app.dialogs.settings_window_copy->frame_rate_cap) + " FPS"));
    }
    EXPECT_TRUE(page.commands.empty());
    page.ui.release();
    page.frames(2);
    const auto pushed = page.pushed();
    ASSERT_EQ(pushed.size(), 1u);
    // Dragging right raises the value from its default of 144; the exact result is left open, but
    // it must equal the copy's last value.
    EXPECT_GT(pushed[0].frame_rate_cap, 144u);
    EXPECT_EQ(pushed[0].frame_rate_cap, page.app.dialogs.settings_window_copy->frame_rate_cap);
}

TEST(SettingsPage, AnEditBackToTheLiveValuePushesNothing) {
    Page page;
    page.show(PropertiesTab::Interface);
    const auto at = page.toggle_of("Scale bar");
    ASSERT_TRUE(at);
    page.click_at(*at);
    ASSERT_EQ(page.commands.size(), 1u);
    // Emptied so that the check below sees only what the second click pushes. The live settings
    // never took the first change, so flipping the switch again makes the copy equal to them.
    page.commands.clear();
    page.click_at(*at);
    EXPECT_TRUE(page.commands.empty()) << "the edit copy equals the live settings again";
}

TEST(SettingsPage, RestoreDefaultsResetsOnlyItsTabAndIsDisabledAtTheDefaults) {
    Page page;
    page.show(PropertiesTab::Camera);
    // The click's result is ignored, because only the absence of a command matters here.
    page.ui.click_text("Restore Defaults", page.build());
    EXPECT_TRUE(page.commands.empty()) << "disabled while the camera fields are at their defaults";

    // Writing straight to the copy bypasses the controls and pushes nothing itself, so the one
    // command counted below comes from the button.
    auto& edit = *page.app.dialogs.settings_window_copy;
    edit.fly_field_of_view_degrees = 75.0;
    edit.plan_invert_vertical_look = true;
    edit.dark_mode = !edit.dark_mode;  // an Interface edit kept in the copy
    edit.frame_rate_cap = 240;          // a Performance edit kept in the copy
    // Redraws with the changed camera fields, so that the button is enabled before it is clicked.
    page.frames(2);
    ASSERT_TRUE(page.ui.click_text("Restore Defaults", page.build()));
    const auto pushed = page.pushed();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].fly_field_of_view_degrees, 40.0);
    EXPECT_FALSE(pushed[0].plan_invert_vertical_look);
    EXPECT_EQ(pushed[0].dark_mode, edit.dark_mode);
    EXPECT_EQ(pushed[0].frame_rate_cap, 240u);
    // Compares the complete settings, so a camera field not named above is covered as well.
    EXPECT_EQ(pushed[0], with_camera_defaults(edit));
}

TEST(SettingsPage, DefaultsOfEachTab) {
    // Each field is moved off its default: two belong to Performance, the clip span to Camera and
    // the grid to Interface. A reset must restore its own tab's fields and leave the others alone.
    AppSettings s;
    s.snap_poll_rate = 500;
    s.show_block_model_boundary_highlights = false;
    s.fly_max_clip_span = 1000;
    s.show_xy_grid = false;
    const AppSettings performance = with_performance_defaults(s);
    EXPECT_EQ(performance.snap_poll_rate, 30u);
    EXPECT_TRUE(performance.show_block_model_boundary_highlights);
    EXPECT_EQ(performance.fly_max_clip_span, 1000.0);
    EXPECT_FALSE(performance.show_xy_grid);
    // Starts again from s, not from the performance result, so the poll rate of 500 is still there
    // to be kept.
    const AppSettings camera = with_camera_defaults(s);
    EXPECT_EQ(camera.fly_max_clip_span, 150000.0);
    EXPECT_EQ(camera.snap_poll_rate, 500u);
}

}  // namespace
}  // namespace vantric::app::ui::dialogs
