// The prompt note over the scene for the drawing tools' states, with the measuring results it shows, and the
// drawing tools' panels driven in a headless frame.
#include <gtest/gtest.h>

#include <functional>

#include "app/app_state.h"
#include "app/ui/shell/tool_panels.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

TEST(ToolPrompts, EachStateHasItsNote) {
    struct Case {
        std::function<void(App&)> setup;
        std::optional<std::string> prompt;
    };
    const Case cases[] = {
        {[](App&) {}, std::nullopt},
        {[](App& a) { a.tools.active_tool = ToolKind::Polyline; }, std::nullopt},
        {[](App& a) { a.tools.active_tool = ToolKind::Circle; }, "Click the circle centre"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::Circle;
             a.tools.circle_radius_entry = CircleRadiusEntry{};
         },
         "Click a perimeter point or type a radius"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::Circle;
             a.tools.circle_radius_entry = CircleRadiusEntry{"0", std::nullopt, true, {}};
         },
         "Enter a positive decimal radius"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::Circle;
             a.tools.circle_radius_entry = CircleRadiusEntry{"2.5", std::nullopt, true, {}};
         },
         "Press Enter to use the typed radius, or click to use the pointer radius"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::MeasureDistance;
             a.tools.tool_picks.distance_points = {model::Vec3{0, 0, 0}, model::Vec3{1, 2, 2}};
         },
         "3.000 meters"},
        {[](App& a) { a.tools.active_tool = ToolKind::MeasureDistance; }, std::nullopt},
        {[](App& a) { a.tools.active_tool = ToolKind::MeasureBatterAngle; }, "Select first crest/toe point"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::MeasureBatterAngle;
             a.tools.tool_picks.batter_angle_points = {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}};
         },
         "Select opposite berm point"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::MeasureBatterAngle;
             a.tools.tool_picks.batter_angle_points = {{0, 0, 10}, {10, 0, 10}, {5, 10, 0}};
         },
         "45.00\u00b0 batter angle"},
        {[](App& a) { a.tools.active_tool = ToolKind::Move; }, "Select an item"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::Move;
             a.items.selection.insert(model::item_key(model::ObjectId{1}));
         },
         std::nullopt},
        {[](App& a) { a.tools.active_tool = ToolKind::DeletePoints; }, "Select a point"},
        {[](App& a) { a.tools.active_tool = ToolKind::SliceLine; }, "Click the first point of the slice line"},
        {[](App& a) { a.view.slice_view_active = true; },
         "Slice view: middle-drag pan \u00b7 W/S move slab \u00b7 Q/E rotate \u00b7 Esc exit"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        App app;
        cases[i].setup(app);
        EXPECT_EQ(tool_prompt_for_state(app), cases[i].prompt) << "case " << i;
    }
}

// The finish choice: "Open" left of "Closed" in one row; the Enter that opened the panel (unarmed, or still
// in the panel's first frame) does not choose; an armed one chooses "Open"; either button closes it.
TEST(FinishPolylinePanel, EnterChoosesOpenOnlyOnceArmedAndEitherButtonCloses) {
    namespace tk = vantric::ui::toolkit;
    App app;
    std::vector<commands::Command> pushed;
    const vantric::ui::shell::Rect scene{0.0f, 30.0f, 1280.0f, 800.0f};
    const vantric::testing::UiHarness::Builder build = [&](tk::Region& root) {
        show_drawing_tool_panels(root, app, scene, pushed);
    };
    vantric::testing::UiHarness ui({1280, 800});
    auto& picks = app.tools.tool_picks;

    picks.finish_polyline_popup = true;
    picks.finish_enter_armed = true;
    ui.press_key(tk::Key::Enter, build);  // the opening press, its release already in
    EXPECT_TRUE(pushed.empty()) << "the panel's first frame takes no Enter";
    ui.settle(build);
    ASSERT_TRUE(ui.has_text("Finish Polyline")) << ui.all_text();
    const auto shape = ui.find_text("Shape"), open = ui.find_text("Open"), closed = ui.find_text("Closed");
    ASSERT_TRUE(shape && open && closed) << ui.all_text();
    EXPECT_LT(shape->max.x, open->min.x);
    EXPECT_LT(open->max.x, closed->min.x);
    EXPECT_NEAR(open->center().y, closed->center().y, 1.0f);
    EXPECT_GT(ui.drawn_box("Finish Polyline")->min.y, 400.0f) << "in the scene's lower-left corner";

    picks.finish_enter_armed = false;
    ui.press_key(tk::Key::Enter, build);
    ui.settle(build);
    EXPECT_TRUE(pushed.empty()) << "not armed";
    EXPECT_TRUE(picks.finish_polyline_popup);

    picks.finish_enter_armed = true;
    ui.press_key(tk::Key::Enter, build);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].kind(), commands::CommandKind::FinishOpenPolyline);
    EXPECT_FALSE(picks.finish_polyline_popup);
    ui.settle(build);
    EXPECT_FALSE(ui.has_text("Finish Polyline"));

    pushed.clear();
    picks.finish_polyline_popup = true;
    picks.finish_enter_armed = false;
    ui.settle(build);
    ASSERT_TRUE(ui.click_text("Closed", build));
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].kind(), commands::CommandKind::FinishClosedPolyline);
    EXPECT_FALSE(picks.finish_polyline_popup);
}

}  // namespace
}  // namespace vantric::app::ui::shell
