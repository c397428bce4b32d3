#include "app/ui/dialogs/drill_hole_dialog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/commands/dispatch.h"
#include "app/project_overview.h"
#include "app/project_session.h"
#include "app/ui/dialogs/modal_dialogs.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

using commands::Command;
using K = commands::CommandKind;
using vantric::testing::UiHarness;
namespace tk = vantric::ui::toolkit;
namespace dh = model::drill_hole;

struct DrillHoleHost {
    App app;
    ProjectOverview overview;
    std::vector<Command> commands;
    UiHarness ui{tk::Vec2{1280.0f, 1400.0f}};

    DrillHoleHost() {
        install_opened_project(app, model::ProjectDocument{});
        auto dataset = std::make_shared<dh::DrillHoleDataset>();
        dataset->fields.push_back({"Au", "Au", dh::NumericFieldRange{2.0, 12.0}});
        dataset->fields.push_back({"Rock", "Rock", dh::TextFieldCategories{{"Basalt", "Shale"}}});
        dh::DrillHoleCollection c;
        c.id = model::DrillHoleId{3};
        c.name = "Assays";
        c.dataset = std::move(dataset);
        app.datasets.drill_holes.push_back(std::move(c));
        apply_one(Command(K::SelectDrillHoleDataset, commands::payload::DrillHole{model::DrillHoleId{3}}));
    }
    UiHarness::Builder build() {
        return [this](tk::Region& root) { show_modal_dialogs(root, app, overview, commands); };
    }
    void apply_one(Command c) {
        std::vector<Command> frame;
        frame.push_back(std::move(c));
        drain_commands(app, std::move(frame));
    }
    // Settles, applies what the frames pushed, and settles again, as the program's frames do.
    void settle() {
        ui.settle(build());
        drain_commands(app, std::move(commands));
        commands.clear();
        // A few frames: the window takes the size of new content one frame after it.
        for (int i = 0; i < 4; ++i) ui.frame(build());
    }
    const dh::DrillColorState& state() const { return app.datasets.drill_holes[0].color; }
    std::size_t count(std::string_view text) const {
        std::size_t n = 0;
        for (const auto& run : ui.texts()) n += run.text == text;
        return n;
    }
};

TEST(DrillHoleDialog, ChoosesAFieldEditsItsRampAndItsPresets) {
    DrillHoleHost h;
    h.settle();
    EXPECT_TRUE(h.ui.has_text("Colour Drill Holes: Assays"));
    EXPECT_TRUE(h.ui.has_text("Uniform white"));
    EXPECT_TRUE(h.ui.has_text("All rendered intervals are opaque white."));

    ASSERT_TRUE(h.ui.click_text("Uniform white", h.build()));
    h.ui.settle(h.build());
    {
        // The list takes its place in the frame after it opens; the pointer rests on the entry first.
        const auto au = h.ui.find_text("Au");
        ASSERT_TRUE(au);
        h.ui.move_pointer(au->center());
        h.ui.settle(h.build());
    }
    ASSERT_TRUE(h.ui.click_text("Au", h.build())) << h.ui.all_text();
    ASSERT_EQ(h.commands.size(), 1u) << h.ui.all_text();
    EXPECT_EQ(h.commands[0].kind(), K::ColorDrillHoles);
    h.settle();
    ASSERT_EQ(h.state().active_field, "Au");
    for (const char* text : {"Colour scale", "Preset", "Rainbow", "Smooth interpolation", "Stop 1", "Stop 5",
                             "2.000000", "12.000000", "7.000000", "Add stop", "Reset preset"})
        EXPECT_TRUE(h.ui.has_text(text)) << text << "\n" << h.ui.all_text();
    EXPECT_EQ(h.count("\u2212"), 5u) << "every row of five may be removed";

    // Add stop appends the mean of the stops at n/2 - 1 and n/2 (positions 0.25 and 0.5); the receiver sorts.
    ASSERT_TRUE(h.ui.click_text("Add stop", h.build()));
    ASSERT_EQ(h.commands.size(), 1u);
    const auto& sent = h.commands[0].get<commands::payload::DrillHoleStops>().stops;
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_FLOAT_EQ(static_cast<float>(*sent.back().t), 0.375f);
    h.settle();
    ASSERT_EQ(h.state().stops.size(), 6u);
    EXPECT_FLOAT_EQ(h.state().stops[2].value, 0.375f);

    // A removal button takes its row out.
    const auto minus = h.ui.texts();
    for (const auto& run : minus)
        if (run.text == "\u2212") {
            h.ui.click(run.rect, h.build());
            break;
        }
    h.settle();
    EXPECT_EQ(h.state().stops.size(), 5u);

    // Green–Yellow–Red is stepped; two-stop Grayscale has no removal button.
    struct PresetCase {
        const char* label;
        std::uint8_t code;
        const char* note;
        std::size_t minus_buttons;
    };
    for (const PresetCase c : {PresetCase{"Green\u2013Yellow\u2013Red", 3, "Stepped bands", 3},
                               PresetCase{"Grayscale", 1, "Smooth interpolation", 0}}) {
        SCOPED_TRACE(c.label);
        h.apply_one(Command(K::SetDrillHoleColorPreset, commands::payload::DrillHolePreset{model::DrillHoleId{3}, c.code}));
        h.settle();
        EXPECT_TRUE(h.ui.has_text(c.label));
        EXPECT_TRUE(h.ui.has_text(c.note));
        EXPECT_EQ(h.count("\u2212"), c.minus_buttons);
    }

    // Twelve stops: no Add stop, Reset preset still there and restoring the preset's stops.
    std::vector<model::StoredColorStop> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back({0, std::nullopt, i / 11.0, {0.5f, 0.5f, 0.5f, 1.0f}});
    h.apply_one(Command(K::SetDrillHoleColorStops, commands::payload::DrillHoleStops{model::DrillHoleId{3}, twelve}));
    h.settle();
    ASSERT_EQ(h.state().stops.size(), 12u);
    EXPECT_FALSE(h.ui.has_text("Add stop"));
    ASSERT_TRUE(h.ui.click_text("Reset preset", h.build()));
    h.settle();
    EXPECT_EQ(h.state().stops.size(), 2u);

    // Escape closes the dialog.
    h.ui.press_key(tk::Key::Escape, h.build());
    EXPECT_FALSE(h.app.dialogs.drill_hole_display_dataset);
}

TEST(DrillHoleDialog, CategoryFieldsShowTheNoteAndTheirColours) {
    DrillHoleHost h;
    h.apply_one(Command(K::ColorDrillHoles, commands::payload::DrillHoleColorField{model::DrillHoleId{3}, "Rock"}));
    h.settle();
    EXPECT_TRUE(h.ui.has_text("Categories beyond the first 12 and missing values remain white."));
    EXPECT_TRUE(h.ui.has_text("Basalt"));
    EXPECT_TRUE(h.ui.has_text("Shale"));
    EXPECT_FALSE(h.ui.has_text("Preset"));
    ASSERT_EQ(h.state().categories.size(), 2u);

    // The collection leaving closes the dialog.
    h.app.datasets.drill_holes.clear();
    h.ui.frame(h.build());
    EXPECT_FALSE(h.app.dialogs.drill_hole_display_dataset);
}

// The ramp's rows put their controls at the right end of the room they get: moving the pointer over the
// window, as a user does on the way to a slider, must leave the window and its controls where they are.
TEST(DrillHoleDialog, KeepsItsSizeAndItsControlsWhileThePointerMoves) {
    DrillHoleHost h;
    h.apply_one(Command(K::ColorDrillHoles, commands::payload::DrillHoleColorField{model::DrillHoleId{3}, "Au"}));
    h.settle();
    const auto window = h.ui.drawn_box("Colour Drill Holes: Assays");
    const auto value = h.ui.find_text("12.000000");
    ASSERT_TRUE(window && value) << h.ui.all_text();
    h.ui.move_pointer_around({window->center().x, window->bottom() - 4.0f}, 40, h.build());
    const auto window_later = h.ui.drawn_box("Colour Drill Holes: Assays");
    const auto value_later = h.ui.find_text("12.000000");
    ASSERT_TRUE(window_later && value_later);
    EXPECT_NEAR(window_later->width(), window->width(), 0.01f);
    EXPECT_NEAR(window_later->min.x, window->min.x, 0.01f);
    EXPECT_NEAR(value_later->min.x, value->min.x, 0.01f);
}

}  // namespace
}  // namespace vantric::app::ui::dialogs
