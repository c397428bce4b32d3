#include "app/ui/shell/frame_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantric::app::ui::shell {
namespace {

FrameLayoutInput window(float w, float h, bool chrome = true) {
    FrameLayoutInput in;
    in.window = {0, 0, w, h};
    in.chrome = chrome;
    return in;
}

TEST(FrameLayout, PanelsInOrderWithChrome) {
    const auto l = compute_frame_layout(window(1280, 800));
    EXPECT_EQ(l.menu_bar, (Rect{0, 0, 1280, 20}));
    EXPECT_EQ(l.status_bar, (Rect{0, 780, 1280, 800}));
    EXPECT_EQ(l.window_edges[0], (Rect{0, 20, 1280, 23}));
    EXPECT_EQ(l.window_edges[3], (Rect{1277, 23, 1280, 777}));
    EXPECT_EQ(l.side_bar, (Rect{3, 23, 283, 777}));
    EXPECT_EQ(l.object_style_row, (Rect{283, 23, 1277, 57}));
    ASSERT_TRUE(l.console);
    EXPECT_EQ(*l.console, (Rect{283, 577, 1277, 777}));  // its default, 200
    EXPECT_EQ(l.cursor_toolbar, (Rect{283, 545, 1277, 577}));
    EXPECT_EQ(l.tool_bar.rows, 16u);  // 488 high: 16 rows of 30 after the chrome's 6
    EXPECT_EQ(l.drawing_tool_bar, (Rect{283, 57, 349, 545}));  // two columns of 30 plus 6 of chrome
    EXPECT_EQ(l.scene, (Rect{352, 60, 1274, 542}));
    EXPECT_EQ(l.scene_edges[0], (Rect{349, 57, 1277, 60}));
    ASSERT_TRUE(l.axis_gizmo);
    EXPECT_EQ(*l.axis_gizmo, (Rect{1182, 76, 1258, 152}));
    ASSERT_TRUE(l.view_toolbar_column);
    EXPECT_EQ(*l.view_toolbar_column, (Rect{1244, 178, 1274, 418}));
}

TEST(FrameLayout, ChromeOffKeepsEveryStripAtZeroAndTheSceneTakesTheRest) {
    const auto l = compute_frame_layout(window(1280, 800, false));
    for (const Rect& e : l.window_edges) EXPECT_TRUE(e.empty());
    for (const Rect& e : l.scene_edges) EXPECT_TRUE(e.empty());
    EXPECT_EQ(l.side_bar, (Rect{0, 20, 280, 780}));
    EXPECT_EQ(l.drawing_tool_bar.width(), 60.0f);  // 6 points narrower than with chrome
    EXPECT_EQ(l.scene, (Rect{340, 54, 1280, 548}));
    EXPECT_EQ(l.scene.left, l.drawing_tool_bar.right);
    EXPECT_EQ(l.scene.bottom, l.cursor_toolbar.top);
}

TEST(FrameLayout, ConsoleOffPutsTheCursorToolbarOnTheStatusBarsChromeStrip) {
    auto in = window(1280, 800);
    in.show_console = false;
    const auto l = compute_frame_layout(in);
    EXPECT_FALSE(l.console);
    EXPECT_EQ(l.cursor_toolbar.bottom, l.status_bar.top - 3.0f);
    in.chrome = false;
    EXPECT_EQ(compute_frame_layout(in).cursor_toolbar.bottom, l.status_bar.top);
}

TEST(FrameLayout, ToolBarRowsFollowTheHeightLeft) {
    struct Case {
        float height;
        bool chrome;
        std::uint32_t rows;
        float width;
    };
    const Case cases[] = {
        {0, true, 1, 516},       // nothing fits: one row, all 17 columns, plus chrome
        {-40, false, 1, 510},    // a negative height counts as nothing
        {35, true, 1, 516},      // 29 after the chrome: still one row
        {36, true, 1, 516},      // exactly one row
        {66, true, 2, 276},      // two rows: 9 columns
        {150, false, 5, 120},    // 4 columns
        {510, false, 17, 30},    // one column
        {5000, true, 17, 36},    // never more rows than buttons
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        const auto shape = tool_bar_shape(c.height, c.chrome);
        EXPECT_EQ(shape.rows, c.rows);
        EXPECT_EQ(shape.width, c.width);
    }
}

TEST(FrameLayout, AVeryShortWindowGivesAOneRowToolBar) {
    for (const bool console : {true, false}) {
        auto in = window(1280, 150);
        in.show_console = console;
        const auto l = compute_frame_layout(in);
        EXPECT_EQ(l.tool_bar.rows, 1u) << console;
        EXPECT_EQ(l.drawing_tool_bar.width(), 516.0f) << console;
        in.chrome = false;
        EXPECT_EQ(compute_frame_layout(in).drawing_tool_bar.width(), 510.0f) << console;
    }
}

TEST(FrameLayout, SceneAnchorsNeedRoom) {
    struct Case {
        const char* name;
        float width, height;
        bool gizmo_setting, gizmo, column;
    };
    const Case cases[] = {
        {"large", 400, 400, true, true, true},
        {"100 wide: gizmo without column", 100, 400, true, true, false},
        {"80 wide: neither", 80, 400, true, false, false},
        {"exactly 88 and 120", 120, 120, true, true, true},
        {"short", 400, 119, true, true, false},
        {"setting off", 400, 400, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Rect> gizmo, column;
        const Rect scene{50, 40, 50 + c.width, 40 + c.height};
        place_scene_anchors(scene, c.gizmo_setting, gizmo, column);
        EXPECT_EQ(gizmo.has_value(), c.gizmo);
        EXPECT_EQ(column.has_value(), c.column);
        if (column && c.height >= 400) {
            EXPECT_EQ(column->right, scene.right);
            EXPECT_EQ(column->width(), 30.0f);
            EXPECT_EQ(column->height(), 240.0f);
            EXPECT_EQ(column->top, gizmo ? gizmo->bottom + 26.0f : scene.top + 10.0f);
        }
    }
}

// Where the column of eight does not fit, the buttons wrap into columns: each of the eight places lies inside
// the scene and clear of the gizmo whenever the scene leaves room beside it. At the smallest window (900 × 500)
// the column cut off six of the eight buttons below the scene.
TEST(FrameLayout, TheViewToolbarWrapsIntoColumnsWhereTheSceneIsTooLow) {
    struct Case {
        const char* name;
        Rect scene;
        bool gizmo_setting;
        bool clear_of_gizmo;
    };
    const Rect smallest = compute_frame_layout(window(900, 500)).scene;
    const Case cases[] = {
        {"the smallest window", smallest, true, true},
        {"the smallest window without the gizmo", smallest, false, true},
        {"a scene 200 high", {0, 0, 600, 200}, true, true},
        {"a scene 300 high: below the gizmo", {0, 0, 600, 300}, true, true},
        {"the smallest scene shown", {50, 40, 170, 160}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Rect> gizmo, column;
        place_scene_anchors(c.scene, c.gizmo_setting, gizmo, column);
        ASSERT_TRUE(column);
        const std::uint32_t rows = view_toolbar_rows(*column);
        const std::uint32_t columns = std::uint32_t(std::lround(column->width() / 30.0f));
        EXPECT_GE(rows * columns, 8u);
        EXPECT_LT(rows * (columns - 1), 8u) << "no empty column";
        EXPECT_EQ(column->height(), 30.0f * float(rows));
        EXPECT_GE(column->left, c.scene.left);
        EXPECT_GE(column->top, c.scene.top);
        EXPECT_LE(column->right, c.scene.right);
        EXPECT_LE(column->bottom, c.scene.bottom);
        if (gizmo && c.clear_of_gizmo) {
            const bool overlaps = column->left < gizmo->right && column->right > gizmo->left &&
                                  column->top < gizmo->bottom && column->bottom > gizmo->top;
            EXPECT_FALSE(overlaps);
        }
    }
    EXPECT_LT(smallest.height(), 118.0f + 240.0f) << "the smallest window does not leave room for one column";
}

TEST(FrameLayout, TheConsoleStartsAt200WithinItsRange) {
    // Below the menu and status bars (20 each), the chrome (6) and the style row (34), the console may take all
    // but 32 points of what is left.
    struct Case {
        float window_height;
        float console;
    };
    const Case cases[] = {
        {800, 200},  // room enough: the default
        {500, 200},  // the smallest window the program allows
        {300, 188},  // 220 left: at most 188
        {150, 38},   // less than the minimum of 64 left: all of it but 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window_height);
        const auto l = compute_frame_layout(window(1280, c.window_height));
        ASSERT_TRUE(l.console);
        EXPECT_EQ(l.console->height(), c.console);
    }
}

TEST(FrameLayout, RememberedSizesStayInTheirRanges) {
    auto in = window(1280, 800);
    in.side_bar_width = 100;  // below the minimum
    in.console_height = 5000;
    auto l = compute_frame_layout(in);
    EXPECT_EQ(l.side_bar.width(), 220.0f);
    ASSERT_TRUE(l.console);
    EXPECT_EQ(l.console->height(), l.console_max_height);
    EXPECT_EQ(l.console_max_height, 720.0f - 32.0f);
    in.side_bar_width = 5000;  // at most what is available
    EXPECT_EQ(compute_frame_layout(in).side_bar.width(), 1274.0f);
}

}  // namespace
}  // namespace vantric::app::ui::shell
