// The drawing defaults row driven in a headless frame: the layer chooser, the drawing elevation and the fill.
#include "app/ui/shell/object_style_row.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

namespace tk = vantric::ui::toolkit;

TEST(ObjectStyleRow, LongLayerNamesAreCutAtTwentyOneCharacters) {
    // The limit is 22 characters, and a longer name keeps 21 plus the ellipsis, so a cut face is
    // again 22 characters long: 22 letters pass unchanged, while 23 become 21 and "…".
    const std::string twenty_two(22, 'a'), twenty_three(23, 'b');
    EXPECT_EQ(style_row_layer_face(twenty_two), twenty_two);
    EXPECT_EQ(style_row_layer_face(twenty_three), std::string(21, 'b') + "\u2026");
    // In UTF-8 each of these characters takes two bytes. A cut at 21 bytes would keep ten
    // characters and half of the eleventh.
    std::string accented;
    for (int i = 0; i < 25; ++i) accented += "\u00e9";
    std::string cut;
    for (int i = 0; i < 21; ++i) cut += "\u00e9";
    EXPECT_EQ(style_row_layer_face(accented), cut + "\u2026") << "whole characters, not bytes";
    EXPECT_EQ(style_row_layer_face(""), "");
}

// State shared between a test and the row it draws. The builder captures this object by pointer,
// so it must stay in place for as long as frames are built. A change a test makes to the app or
// the overview shows from the next frame on.
struct StyleRow {
    StyleRow() {
        ProjectSummary project;
        project.is_active = true;
        // Only the second layer differs in its last flag, which makes it the one the chooser must
        // leave out.
        project.layers = {LayerSummary{"Pit", model::LayerId{1}, true, true},
                          LayerSummary{"Old haul roads", model::LayerId{2}, true, false},
                          LayerSummary{"Dumps", model::LayerId{3}, true, true}};
        overview.projects.push_back(project);
        overview.has_active_project = true;
    }
    vantric::testing::UiHarness::Builder builder() {
        return vantric::testing::UiHarness::in_host_window(
            1000.0f, [this](tk::Region& region) { object_style_row(region, app, overview); });
    }
    App app;
    ProjectOverview overview;
};

TEST(ObjectStyleRow, TheLayerChooserOffersNoneAndTheLoadedLayers) {
    StyleRow row;
    vantric::testing::UiHarness ui({1280, 600});
    const auto build = row.builder();
    // A reference, so the checks below read what the row itself has written.
    auto& active = row.app.session.active_layer;
    active = model::LayerId{2};  // not loaded: shown as none, kept until the user chooses
    ui.settle(build);
    EXPECT_TRUE(ui.has_text("Layer:"));
    ASSERT_TRUE(ui.click_text("None", build));
    ui.settle(build);
    EXPECT_TRUE(ui.has_text("Pit"));
    EXPECT_TRUE(ui.has_text("Dumps"));
    EXPECT_FALSE(ui.has_text("Old haul roads")) << ui.all_text();
    // Opening the list must not write: the id of the unloaded layer is still there although the
    // face reads "None".
    EXPECT_EQ(active, model::LayerId{2});
    ASSERT_TRUE(ui.click_text("Dumps", build));
    ui.settle(build);
    EXPECT_EQ(active, model::LayerId{3});
    EXPECT_TRUE(ui.has_text("Dumps")) << "the face names the chosen layer";
    ASSERT_TRUE(ui.click_text("Dumps", build));
    ui.settle(build);
    // The face reads "Dumps" at this point, so "None" has to come from the open list.
    const auto none = ui.find_run("None");
    ASSERT_TRUE(none) << ui.all_text();
    ui.click(none->rect, build);
    ui.settle(build);
    EXPECT_FALSE(active) << "\"None\" clears the active layer";

    // The active layer was cleared above, so the face still reads "None" and can be clicked to
    // open the list.
    row.overview.projects.clear();
    row.overview.has_active_project = false;
    ui.settle(build);
    ASSERT_TRUE(ui.click_text("None", build));
    ui.settle(build);
    EXPECT_FALSE(ui.has_text("Pit")) << "without an active project only \"None\" is offered";
}

TEST(ObjectStyleRow, TheTypedElevationBecomesTheDrawingElevationOnlyWhenFinite) {
    StyleRow row;
    vantric::testing::UiHarness ui({1280, 600});
    const auto build = row.builder();
    row.app.tools.working_elevation = 7.0;
    row.app.tools.last_elevation = 7.0;
    ui.settle(build);
    // This rectangle is found once and clicked in every round, so the field must not move as its
    // text changes.
    const auto field = ui.find_text("7.00 m");
    ASSERT_TRUE(field) << ui.all_text();
    // A text that is no finite number reaches neither value.
    for (const auto& [typed, shown, drawing] : {std::tuple{"-105.5", -105.5, -105.5}, std::tuple{"nan", -105.5, -105.5},
                                                std::tuple{"1e999", -105.5, -105.5}, std::tuple{"12", 12.0, 12.0}}) {
        // Ctrl is held only for the click that starts text entry and let go before the keys, which
        // must arrive unmodified.
        ui.set_modifiers({.ctrl = true});
        ui.click(*field, build);
        ui.set_modifiers({});
        ui.settle(build);
        // Twelve presses outnumber the characters of the longest earlier value, "-105.50 m" with
        // nine.
        for (int i = 0; i < 12; ++i) {
            ui.key(tk::Key::Backspace, true);
            ui.frame(build);
            ui.key(tk::Key::Backspace, false);
            ui.frame(build);
        }
        ui.type(typed);
        ui.settle(build);
        ui.press_key(tk::Key::Enter, build);
        ui.settle(build);
        // The rounds build on each other: "nan" and "1e999", which overflows a double, must leave
        // the -105.5 of the first round. That value is exact in binary, so plain equality holds.
        EXPECT_EQ(row.app.tools.last_elevation, shown) << typed;
        EXPECT_EQ(row.app.tools.working_elevation, drawing) << typed;
    }
}

TEST(ObjectStyleRow, TheFillChooserShowsItsNameAndTakesAChoice) {
    StyleRow row;
    vantric::testing::UiHarness ui({1280, 600});
    const auto build = row.builder();
    ui.settle(build);
    // The label gives the height to walk along and the left end of the walk.
    const auto layer = ui.find_text("Layer:");
    ASSERT_TRUE(layer);
    // The fill chooser is the row's last control: walk the pointer along the row until its hover text shows.
    std::optional<tk::Vec2> face;
    // Starts at the right edge of the 1000-point window and stops at the first hit. The text
    // looked for includes "Clear", so the walk relies on that being the initial fill.
    for (float x = 1000.0f; x > layer->max.x && !face; x -= 4.0f) {
        ui.move_pointer({x, layer->center().y});
        ui.frame(build);
        ui.frame(build);
        if (ui.has_text("Fill type: Clear")) face = tk::Vec2{x, layer->center().y};
    }
    ASSERT_TRUE(face) << "no hover text over the row";
    ui.click(*face, build);
    ui.settle(build);
    for (const char* name : {"Clear", "Crosses", "Slashes", "Solid"}) EXPECT_TRUE(ui.has_text(name)) << name;
    const auto clear = ui.find_text("Clear"), solid = ui.find_text("Solid");
    // "Clear" is first and "Solid" fourth, three rows apart: 3 × 38 = 114 points.
    EXPECT_NEAR(solid->center().y - clear->center().y, 3 * 38.0f, 1.0f) << "rows 38 points apart";
    ASSERT_TRUE(ui.click_text("Slashes", build));
    ui.settle(build);
    EXPECT_EQ(row.app.tools.draw_style.fill, model::FillStyle::Slashes);
    EXPECT_FALSE(ui.has_text("Crosses")) << "the choice closes the popup";
    // Choosing "Slashes" took the pointer to the list, so it has to return to the control before
    // the hover text can show the new name.
    ui.move_pointer({face->x + 1.0f, face->y});
    ui.settle(build);
    EXPECT_TRUE(ui.has_text("Fill type: Slashes"));
}

}  // namespace
}  // namespace vantric::app::ui::shell
