#include "app/ui/shell/frame_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantric::app::ui::shell {
namespace {

// Cuts panels off the edges of what is left, outermost first.
struct Remaining {
    Rect r;
    float height() const { return std::max(0.0f, r.bottom - r.top); }
    float width() const { return std::max(0.0f, r.right - r.left); }
    Rect top(float h) {
        h = std::clamp(h, 0.0f, height());
        Rect p{r.left, r.top, r.right, r.top + h};
        r.top += h;
        return p;
    }
    Rect bottom(float h) {
        h = std::clamp(h, 0.0f, height());
        Rect p{r.left, r.bottom - h, r.right, r.bottom};
        r.bottom -= h;
        return p;
    }
    Rect left(float w) {
        w = std::clamp(w, 0.0f, width());
        Rect p{r.left, r.top, r.left + w, r.bottom};
        r.left += w;
        return p;
    }
    Rect right(float w) {
        w = std::clamp(w, 0.0f, width());
        Rect p{r.right - w, r.top, r.right, r.bottom};
        r.right -= w;
        return p;
    }
    // The four strips of `add_chrome_edges`: top, bottom, left, right.
    void edges(float t, Rect (&out)[4]) {
        out[0] = top(t);
        out[1] = bottom(t);
        out[2] = left(t);
        out[3] = right(t);
    }
};

}  // namespace

ToolBarShape tool_bar_shape(float available_height, bool chrome) {
    const float p = chrome ? 2.0f * chrome_strip : 0.0f;
    const float fitting = std::floor((available_height - p) / tool_button_size);
    std::uint32_t rows = fitting > 0.0f && std::isfinite(fitting)
                             ? static_cast<std::uint32_t>(std::min(fitting, float(tool_button_count)))
                             : 0u;
    rows = rows == 0 ? 1 : std::min(rows, tool_button_count);
    const std::uint32_t columns = (tool_button_count + rows - 1) / rows;
    return {rows, tool_button_size * float(columns) + p};
}

void place_scene_anchors(const Rect& scene, bool show_world_axis_gizmo, std::optional<Rect>& axis_gizmo,
                         std::optional<Rect>& view_toolbar_column) {
    const float w = scene.right - scene.left, h = scene.bottom - scene.top;
    axis_gizmo.reset();
    view_toolbar_column.reset();
    if (show_world_axis_gizmo && w >= 88.0f && h >= 88.0f)
        axis_gizmo = Rect{scene.right - 16.0f - 76.0f, scene.top + 16.0f, scene.right - 16.0f, scene.top + 16.0f + 76.0f};
    if (w < 120.0f || h < 120.0f) return;
    const float top = axis_gizmo ? axis_gizmo->bottom + 26.0f : scene.top + 10.0f;
    const float column_height = tool_button_size * float(view_tool_button_count);
    if (top + column_height <= scene.bottom) {
        view_toolbar_column = Rect{scene.right - tool_button_size, top, scene.right, top + column_height};
        return;
    }
    // A scene too low for the column (the smallest window leaves about 170 points): the buttons wrap into
    // columns side by side. They go below the gizmo at the scene's right edge, or from the scene's top just
    // left of the gizmo, or over the gizmo when nothing else fits; of these the one with the fewest columns
    // (the first on a tie). Every button stays inside the scene.
    struct Place {
        float top, right;
    };
    std::vector<Place> places{{top, scene.right}};
    if (axis_gizmo) {
        places.push_back({scene.top + 10.0f, axis_gizmo->left - 10.0f});
        places.push_back({scene.top + 10.0f, scene.right});
    }
    std::optional<Rect> best;
    std::uint32_t best_columns = 0;
    for (const Place& place : places) {
        const float fitting = std::floor((scene.bottom - place.top) / tool_button_size);
        if (!(fitting >= 1.0f)) continue;
        const std::uint32_t per_column = std::uint32_t(std::min(fitting, float(view_tool_button_count)));
        const std::uint32_t columns = (view_tool_button_count + per_column - 1) / per_column;
        const std::uint32_t rows = (view_tool_button_count + columns - 1) / columns;
        const Rect rect{place.right - tool_button_size * float(columns), place.top, place.right,
                        place.top + tool_button_size * float(rows)};
        if (rect.left < scene.left || (best && columns >= best_columns)) continue;
        best = rect;
        best_columns = columns;
    }
    view_toolbar_column = best;
}

std::uint32_t view_toolbar_rows(const Rect& column) {
    const float rows = std::round((column.bottom - column.top) / tool_button_size);
    return rows >= 1.0f ? std::uint32_t(std::min(rows, float(view_tool_button_count))) : 1u;
}

FrameLayout compute_frame_layout(const FrameLayoutInput& in) {
    FrameLayout out;
    Remaining area{in.window};
    const float strip = in.chrome ? chrome_strip : 0.0f;

    out.menu_bar = area.top(std::max(edge_bar_min_height, in.menu_bar_height));
    out.status_bar = area.bottom(std::max(edge_bar_min_height, in.status_bar_height));
    area.edges(strip, out.window_edges);

    out.side_bar_max_width = area.width();
    const float side = std::max(in.side_bar_width.value_or(side_bar_default_width), side_bar_min_width);
    out.side_bar = area.left(std::min(side, out.side_bar_max_width));

    out.object_style_row = area.top(object_style_row_height);

    if (in.show_console) {
        const float h = std::max(0.0f, area.height() - 32.0f);
        out.console_min_height = std::min(64.0f, h);
        out.console_max_height = h;
        const float wanted = in.console_height.value_or(console_default_height);
        out.console = area.bottom(std::clamp(wanted, out.console_min_height, out.console_max_height));
    }
    out.cursor_toolbar = area.bottom(cursor_toolbar_height);

    out.tool_bar = tool_bar_shape(area.height(), in.chrome);
    out.drawing_tool_bar = area.left(out.tool_bar.width);

    // Just before the scene's own chrome strips: the top is the lower of the menu bar's and the style row's
    // bottoms, the bottom the highest top of the status bar, cursor toolbar and console.
    Rect scene{area.r.left, std::max(out.menu_bar.bottom, out.object_style_row.bottom), area.r.right,
               std::min(out.status_bar.top, out.cursor_toolbar.top)};
    if (out.console) scene.bottom = std::min(scene.bottom, out.console->top);
    out.scene = scene.shrunk(strip);
    area.edges(strip, out.scene_edges);
    place_scene_anchors(out.scene, in.show_world_axis_gizmo, out.axis_gizmo, out.view_toolbar_column);
    return out;
}

}  // namespace vantric::app::ui::shell
