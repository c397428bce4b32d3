// Where the edge panels of the main window go, and the scene rectangle and corner anchors they leave. Pure
// arithmetic in interface points: the frame builder places its panels with it, and tests check the rules
// without a toolkit.
//
// Panels are taken outermost first: a panel added earlier spans the full length of its edge, later ones fit
// inside what is left. The sizes below are a panel's full extent, its outer margin included.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/shell/chrome.h"

namespace vantric::app::ui::shell {

using vantric::ui::shell::Rect;

inline constexpr float chrome_strip = 3.0f;
inline constexpr float side_bar_default_width = 280.0f;
inline constexpr float side_bar_min_width = 220.0f;
inline constexpr float object_style_row_height = 34.0f;
inline constexpr float cursor_toolbar_height = 32.0f;
// The console's height until the user drags it, kept within its range.
inline constexpr float console_default_height = 200.0f;
inline constexpr float edge_bar_min_height = 20.0f;
inline constexpr float tool_button_size = 30.0f;
inline constexpr std::uint32_t tool_button_count = 17;
inline constexpr std::uint32_t view_tool_button_count = 8;

struct FrameLayoutInput {
    Rect window;                           // the whole window
    bool chrome = true;
    bool show_console = true;
    bool show_world_axis_gizmo = true;
    float menu_bar_height = 20.0f;         // what the menu bar's contents ask for; at least 20 is used
    float status_bar_height = 20.0f;       // likewise
    std::optional<float> side_bar_width;   // as the user last dragged it; 280 when never
    std::optional<float> console_height;   // likewise; 200 when never
};

// The drawing-tool bar's shape for the height it gets: R buttons a column, 17 in all.
struct ToolBarShape {
    std::uint32_t rows = 1;
    float width = 0.0f;
};
ToolBarShape tool_bar_shape(float available_height, bool chrome);

struct FrameLayout {
    Rect menu_bar, status_bar;
    Rect window_edges[4];  // top, bottom, left, right
    Rect side_bar, object_style_row;
    std::optional<Rect> console;
    Rect cursor_toolbar, drawing_tool_bar;
    ToolBarShape tool_bar;
    Rect scene_edges[4];
    Rect scene;                            // the 3-D view, inside the scene chrome strips
    std::optional<Rect> axis_gizmo;        // the 76 × 76 square, when shown and the scene is large enough
    std::optional<Rect> view_toolbar_column;
    float console_min_height = 0.0f, console_max_height = 0.0f;  // the console's drag range
    float side_bar_max_width = 0.0f;                             // the side bar's drag limit
};

FrameLayout compute_frame_layout(const FrameLayoutInput& input);

// The scene's corner anchors alone (the square of the axis gizmo and the view toolbar's column). In a scene too
// low for the column of eight buttons, the toolbar's rectangle holds them in several columns side by side.
void place_scene_anchors(const Rect& scene, bool show_world_axis_gizmo, std::optional<Rect>& axis_gizmo,
                         std::optional<Rect>& view_toolbar_column);
// The buttons in each column of that rectangle.
std::uint32_t view_toolbar_rows(const Rect& column);

}  // namespace vantric::app::ui::shell
