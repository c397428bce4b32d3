/*
 * Checks the window chrome's calculations without drawing a frame: colours stepped from a base
 * colour per theme, the rectangles around the scene, the dots of a grip and the title of the
 * context menu. The theme colour tests use grey bases, so one number stands for three channels,
 * and bases near 0 and 255 bring the steps up against the limits.
 */
#include "ui/shell/chrome.h"

#include <gtest/gtest.h>

#include "ui/shell/frames.h"

namespace vantric::ui::shell {
namespace {

// Opaque, so a comparison with it also checks the alpha.
Rgba8 grey(std::uint8_t v) { return {v, v, v, 255}; }

TEST(ChromeColours, SaturateAtBothEnds) {
    // A channel of 250 in the dark theme: window fill and outline 255, band 237, card outline 255.
    const auto dark = chrome_colours(grey(250), true);
    EXPECT_EQ(dark.window_fill, grey(255));
    EXPECT_EQ(dark.window_outline, grey(255));
    EXPECT_EQ(dark.band, grey(237));
    EXPECT_EQ(dark.card_outline, grey(255));
    // A channel of 5 in the light theme: window outline, band and card outline 0.
    const auto light = chrome_colours(grey(5), false);
    EXPECT_EQ(light.window_outline, grey(0));
    EXPECT_EQ(light.band, grey(0));
    EXPECT_EQ(light.card_outline, grey(0));
    // Alpha is always opaque, each channel stepped on its own.
    EXPECT_EQ(step_colour({10, 200, 250, 7}, 10), (Rgba8{20, 210, 255, 255}));
    // The step is −5 in the dark theme and −6 in the light one.
    EXPECT_EQ(chrome_colours(grey(27), true).side_bar_darker, grey(22));
    EXPECT_EQ(chrome_colours(grey(248), false).side_bar_darker, grey(242));
}

TEST(ChromeColours, ToolPanelColoursOfBothThemes) {
    const auto dark = tool_panel_colours(grey(27), true);
    EXPECT_EQ(dark.base, grey(35));
    EXPECT_EQ(dark.border, grey(61));
    EXPECT_EQ(dark.strip, grey(42));
    const auto light = tool_panel_colours(grey(248), false);
    EXPECT_EQ(light.base, grey(255));
    EXPECT_EQ(light.border, grey(208));
    EXPECT_EQ(light.strip, grey(249));
}

TEST(ChromeGaps, FillOnlyTheNonEmptySidesOfTheScene) {
    const Rect screen{0, 0, 100, 100};
    const auto four = gap_fill_rects(screen, Rect{10, 20, 90, 80});
    ASSERT_EQ(four.size(), 4u);
    // The strips above and below take the full width and those at the sides only the scene's
    // height, 20 to 80, so no corner is covered twice.
    EXPECT_EQ(four[0], (Rect{0, 0, 100, 20}));
    EXPECT_EQ(four[1], (Rect{0, 80, 100, 100}));
    EXPECT_EQ(four[2], (Rect{0, 20, 10, 80}));
    EXPECT_EQ(four[3], (Rect{90, 20, 100, 80}));
    // This scene touches the left and bottom edges, which leaves the top and right strips.
    EXPECT_EQ(gap_fill_rects(screen, Rect{0, 20, 90, 100}).size(), 2u);
    EXPECT_TRUE(gap_fill_rects(screen, screen).empty());
}

TEST(ChromeGrips, ThreeDotsAlongTheEdge) {
    const auto vertical = grip_dots(50, 0, 50, 100);
    // The dots lie 5 points apart around the edge's midpoint: 100 / 2 = 50, so the first is at 45
    // and the last at 55.
    EXPECT_EQ(vertical[0], (std::array<float, 2>{50, 45}));
    EXPECT_EQ(vertical[2], (std::array<float, 2>{50, 55}));
    const auto horizontal = grip_dots(0, 30, 200, 30);
    EXPECT_EQ(horizontal[0], (std::array<float, 2>{95, 30}));
    EXPECT_EQ(horizontal[1], (std::array<float, 2>{100, 30}));
}

TEST(ContextMenuTitle, LabelsOfTheSelection) {
    struct Case {
        const char* name;
        std::vector<SelectionLabel> labels;
        const char* title;
    };
    // A single label gives its own name even when its flag is false. Among several, one false flag
    // is enough for the plain title, wherever it stands; if all flags are true, equal names keep
    // the name and different ones become "Object".
    const Case cases[] = {
        {"empty", {}, "Properties"},
        {"one drill-hole dataset", {{"Drill Hole", false}}, "Drill Hole Properties"},
        {"two polylines", {{"Polyline", true}, {"Polyline", true}}, "Polyline Properties"},
        {"a line and a polyline", {{"Line", true}, {"Polyline", true}}, "Object Properties"},
        {"two points and a polyline", {{"Point", true}, {"Point", true}, {"Polyline", true}}, "Object Properties"},
        {"a missing object and a point", {{"Object", true}, {"Point", true}}, "Object Properties"},
        {"triangulation and point cloud", {{"Triangulation", false}, {"Point Cloud", false}}, "Properties"},
        {"point and triangulation", {{"Point", true}, {"Triangulation", false}}, "Properties"},
        {"design mixture then a dataset", {{"Point", true}, {"Text", true}, {"Block Model", false}}, "Properties"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(context_menu_title(c.labels), c.title);
    }
}

}  // namespace
}  // namespace vantric::ui::shell
