// The small top-down preview that floats over the 3-D view while the slice view is on and the preview is
// docked: it shows the image the renderer drew, tells it at which size to draw the next, pans with the middle
// button, zooms with the wheel about the pointer and detaches into its own window when clicked.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/app_state.h"
#include "app/commands/command.h"
#include "ui/shell/chrome.h"

namespace vantric::ui::toolkit {
class Region;
}

namespace vantric::app::ui::shell {

// The smallest side the widget draws at, whatever room it is given.
inline constexpr float top_down_preview_min_side = 120.0f;

// The square the preview takes in the scene: at the top of the view-toolbar column (104 points below the
// scene's top without one), 0.24 of the scene's smaller side within 160 to 320 points and no lower than 10
// points above the scene's bottom, 10 points in from the right edge, moved left of the column when it would
// cover it. In a scene too short for the widget's smallest side the square keeps that side, lifted to stay
// 10 points above the bottom and moved left of the axis gizmo when lifted beside it, so the widget is drawn
// whole and nothing of it lies under the column or the gizmo.
vantric::ui::shell::Rect place_top_down_preview(const vantric::ui::shell::Rect& scene,
                                                const std::optional<vantric::ui::shell::Rect>& toolbar_column,
                                                const std::optional<vantric::ui::shell::Rect>& axis_gizmo = std::nullopt);

// The size in physical pixels to draw a widget of w × h points at, each side at least 1.
std::array<std::uint32_t, 2> top_down_preview_request(float width_points, float height_points, float pixels_per_point);

// Half the world height the image shows at zoom 1 for an image `height_pixels` high: the renderer's rule.
double top_down_preview_half_extent(double height_pixels, double pixels_per_point, double scale);

// A middle-button drag of (dx, dy) physical pixels: the content follows the pointer. Nothing when a value is
// not finite or the height is 0. Returns whether the view changed.
bool pan_top_down_preview(TopDownPreviewView& view, double dx, double dy, double half_extent, double height_pixels);

// A frame's wheel amount in pixels (positive: in) about the pointer at (ox, oy) pixels from the image's
// top-left corner: the zoom divided by 1 + 0.005 s (multiplied by 1 − 0.005 s for a negative s) within 0.01 to
// 100, the world point under the pointer kept in place. Returns whether the view changed.
bool zoom_top_down_preview(TopDownPreviewView& view, double amount, double ox, double oy, double width_pixels,
                           double height_pixels, double half_extent);

// The widget itself, laid out in `region`'s whole area.
void overview_preview_widget(vantric::ui::toolkit::Region& region, const std::optional<std::uint64_t>& texture,
                             std::array<std::uint32_t, 2>& size, TopDownPreviewView& view, double scale,
                             std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::shell
