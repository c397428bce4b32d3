// The prompt note over the scene for the drawing tools' states, with the measuring results it shows.
#include <gtest/gtest.h>

#include <functional>

#include "app/app_state.h"
#include "app/ui/shell/tool_panels.h"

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

}  // namespace
}  // namespace vantric::app::ui::shell
