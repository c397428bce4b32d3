#include "app/ui/dialogs/settings_page.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "ui/dialogs/headless_frame.h"

namespace vantric::app::ui::dialogs {
namespace {

using commands::Command;
using K = commands::CommandKind;
using test::HeadlessFrame;

vantric::ui::toolkit::Region& unused_region() {
    alignas(64) static unsigned char storage[512];
    return reinterpret_cast<vantric::ui::toolkit::Region&>(storage);
}

struct Page {
    App app;
    ProjectOverview overview;
    std::vector<Command> commands;
    HeadlessFrame ui;
    PropertiesTab tab = PropertiesTab::Interface;
    bool edited = false;

    Page() { ui.set_host_width(420); }
    std::function<void()> build() {
        return [this] { settings_page(unused_region(), app, overview, tab, commands, edited); };
    }
    void show(PropertiesTab t) {
        tab = t;
        ui.frames(3, build(), true);
    }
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
        const auto row = ui.find_text(caption);
        if (!row) return std::nullopt;
        return std::make_pair(8.0f + (420.0f - 16.0f - 10.0f) - 16.0f, row->centre_y());
    }
};

TEST(SettingsPage, EveryTabShowsItsHeadingAndCaptions) {
    struct Case {
        PropertiesTab tab;
        std::vector<const char*> texts;
    };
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
    page.app.settings.frame_rate_cap = 99;  // another tab's value travels with the command
    page.show(PropertiesTab::Interface);
    const auto at = page.toggle_of("Dark mode");
    ASSERT_TRUE(at);
    page.ui.click_at(at->first, at->second, page.build(), true);
    const auto pushed = page.pushed();
    ASSERT_EQ(pushed.size(), 1u);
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
    page.ui.move_mouse(field->centre_x(), field->centre_y());
    page.ui.frame(page.build(), true);
    page.ui.set_mouse_down(true);
    page.ui.frame(page.build(), true);
    for (int step = 1; step <= 14; ++step) {
        page.ui.move_mouse(field->centre_x() + step * 4.0f, field->centre_y());
        page.ui.frame(page.build(), true);
        EXPECT_TRUE(page.ui.has_text(std::to_string(page.app.dialogs.settings_window_copy->frame_rate_cap) + " FPS"));
    }
    EXPECT_TRUE(page.commands.empty());
    page.ui.set_mouse_down(false);
    page.ui.frames(2, page.build(), true);
    const auto pushed = page.pushed();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_GT(pushed[0].frame_rate_cap, 144u);
    EXPECT_EQ(pushed[0].frame_rate_cap, page.app.dialogs.settings_window_copy->frame_rate_cap);
}

TEST(SettingsPage, AnEditBackToTheLiveValuePushesNothing) {
    Page page;
    page.show(PropertiesTab::Interface);
    const auto at = page.toggle_of("Scale bar");
    ASSERT_TRUE(at);
    page.ui.click_at(at->first, at->second, page.build(), true);
    ASSERT_EQ(page.commands.size(), 1u);
    page.commands.clear();
    page.ui.click_at(at->first, at->second, page.build(), true);
    EXPECT_TRUE(page.commands.empty()) << "the edit copy equals the live settings again";
}

TEST(SettingsPage, RestoreDefaultsResetsOnlyItsTabAndIsDisabledAtTheDefaults) {
    Page page;
    page.show(PropertiesTab::Camera);
    page.ui.click_text("Restore Defaults", page.build(), true);
    EXPECT_TRUE(page.commands.empty()) << "disabled while the camera fields are at their defaults";

    auto& edit = *page.app.dialogs.settings_window_copy;
    edit.fly_field_of_view_degrees = 75.0;
    edit.plan_invert_vertical_look = true;
    edit.dark_mode = !edit.dark_mode;  // an Interface edit kept in the copy
    edit.frame_rate_cap = 240;          // a Performance edit kept in the copy
    page.ui.frames(2, page.build(), true);
    ASSERT_TRUE(page.ui.click_text("Restore Defaults", page.build(), true));
    const auto pushed = page.pushed();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].fly_field_of_view_degrees, 40.0);
    EXPECT_FALSE(pushed[0].plan_invert_vertical_look);
    EXPECT_EQ(pushed[0].dark_mode, edit.dark_mode);
    EXPECT_EQ(pushed[0].frame_rate_cap, 240u);
    EXPECT_EQ(pushed[0], with_camera_defaults(edit));
}

TEST(SettingsPage, DefaultsOfEachTab) {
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
    const AppSettings camera = with_camera_defaults(s);
    EXPECT_EQ(camera.fly_max_clip_span, 150000.0);
    EXPECT_EQ(camera.snap_poll_rate, 500u);
}

}  // namespace
}  // namespace vantric::app::ui::dialogs
