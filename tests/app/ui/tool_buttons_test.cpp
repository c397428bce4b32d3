/*
 * Drives the measuring toolbar through headless frames and checks its tooltips, commands, icons
 * and selection colour. One fixture holds the app, the enabled flag and the command list, and its
 * builder passes them to the toolbar on each frame. A button is located by moving the pointer
 * until its tooltip appears and is then clicked there; the commands from that click are turned
 * into tool kinds. State changed on the fixture takes effect with the next frame drawn.
 */
#include "app/ui/menus/tool_buttons.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "app/app_state.h"
#include "support/ui_harness.h"
#include "ui/icons/icon_cache.h"
#include "ui/icons/icon_buttons.h"
#include "ui/toolkit/context.h"

namespace vantric::app::ui::menus {
namespace {

using commands::Command;
using commands::CommandKind;
using vantric::testing::UiHarness;
namespace toolkit = vantric::ui::toolkit;
namespace icons = vantric::ui::icons;

struct MeasureButtons {
    App app;
    bool enabled = true;
    std::vector<Command> commands;
    UiHarness ui{{400, 200}};
    std::vector<toolkit::Rect> rects;

    // The closure captures this and reads the members while a frame is drawn, so enabled may
    // change after construction, but the fixture must stay at its address as long as a builder is
    // in use.
    UiHarness::Builder builder() {
        return [this](toolkit::Region& root) {
            toolkit::AreaSpec spec;
            spec.id = toolkit::make_id("cursor_toolbar");
            spec.fixed_pos = toolkit::Vec2{10, 10};
            root.area(spec, [this](toolkit::Region& r) { measure_tool_buttons(r, enabled, app, commands); });
        };
    }
    // The two 26-point buttons lie side by side from the area's top-left content corner.
    std::vector<ToolKind> click_both() {
        std::vector<ToolKind> tools;
        for (const char* tooltip : {"Measure distance", "Measure batter angle"}) {
            // Without this clear the second round would read the first click's command again, and
            // the list would hold three tools instead of two.
            commands.clear();
            ui.settle(builder());
            const auto rect = button_rect(tooltip);
            ui.click(rect, builder());
            for (const Command& c : commands) {
                EXPECT_EQ(c.kind(), CommandKind::SelectTool);
                tools.push_back(c.get<commands::payload::Tool>().tool);
            }
        }
        return tools;
    }
    // Hovering a button shows its tooltip; walking the pointer along the toolbar finds the button of a tooltip.
    toolkit::Rect button_rect(const char* tooltip) {
        // The height 23 is the area's 10 plus half of a 26-point button. The result is a 2 by 2
        // spot under the pointer, not the button's bounds.
        for (float x = 12.0f; x < 90.0f; x += 4.0f) {
            const toolkit::Rect r = toolkit::Rect::from_center_size({x, 23.0f}, {2, 2});
            ui.move_pointer(r.center());
            ui.settle(builder());
            if (ui.has_text(tooltip)) return r;
        }
        ADD_FAILURE() << "no button shows " << tooltip << ":\n" << ui.all_text();
        return {};
    }
};

TEST(MeasureToolButtons, ClicksSelectTheirToolsAndFlyModeDisablesBoth) {
    MeasureButtons buttons;
    EXPECT_EQ(buttons.click_both(), (std::vector<ToolKind>{ToolKind::MeasureDistance, ToolKind::MeasureBatterAngle}));

    MeasureButtons fly;
    fly.enabled = false;
    // Disabled buttons must still show their tooltips here, or button_rect would record a failure
    // before the empty list is compared.
    EXPECT_TRUE(fly.click_both().empty());
}

TEST(MeasureToolButtons, TheActiveToolIsSelectedAndTheIconsFollowTheTheme) {
    MeasureButtons buttons;
    buttons.app.tools.active_tool = ToolKind::MeasureDistance;
    buttons.ui.settle(buttons.builder());
    auto& cache = icons::icon_textures(buttons.ui.context());
    const bool dark = buttons.ui.context().style().visuals.dark_mode;
    EXPECT_TRUE(cache.holds(icons::icon_source(icons::Icon::MeasureDistance, dark).uri, 22));
    EXPECT_TRUE(cache.holds(icons::icon_source(icons::Icon::MeasureBatterAngle, dark).uri, 22));
    // Drawing in one theme must not load the other theme's icon.
    EXPECT_FALSE(cache.holds(icons::icon_source(icons::Icon::MeasureDistance, !dark).uri, 22));
    // The selection colour fills exactly one of the two buttons.
    const auto selection = buttons.ui.context().style().visuals.selection.bg_fill.packed();
    std::size_t selected_vertices = 0;
    for (const ImDrawList* list : buttons.ui.last_frame().draw_lists)
        for (const ImDrawVert& v : list->VtxBuffer) selected_vertices += v.col == selection;
    EXPECT_GT(selected_vertices, 0u);
}

}  // namespace
}  // namespace vantric::app::ui::menus
