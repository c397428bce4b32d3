// The progress bar at the end of the cursor toolbar and the placeholder row of an empty explorer section.
//
// The bar is a rounded track with a gradient fill, light diagonal stripes over the filled part, the label at
// the left and the percentage at the right; each text takes a contrasting colour where it lies over the fill.
// While the amount of work is unknown a segment sweeps back and forth, and the interface keeps repainting.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <array>
#include <string_view>

#include "ui/toolkit/region.h"

struct ImDrawList;

namespace vantric::ui::progress {

// Takes min(available width, clamp(0.3 × available width, 240, 520)) × clamp(available height − 2, 16, 32)
// points at the region's cursor and draws the bar there; takes nothing and draws nothing when that width is
// below 96. The label is also the bar's hover text.
void draw_progress_bar(toolkit::Region& region, std::string_view percent_text, std::string_view label,
                       bool indeterminate, float fraction);
// The same bar sized for `room` and placed at its right end, centred vertically, as a toolbar's last item.
void draw_progress_bar_at_right(toolkit::Region& region, toolkit::Rect room, std::string_view percent_text,
                                std::string_view label, bool indeterminate, float fraction);

// Draws the laid-out text at `position` twice: in `color` clipped to the bar, then in `color_over_fill`
// clipped to the fill, so that the part over the fill contrasts with it. Nothing for a text without rows.
void paint_progress_text(const toolkit::Painter& painter, toolkit::Rect bar, toolkit::Rect fill,
                         const toolkit::TextLayout& text, toolkit::Vec2 position, toolkit::Color32 color,
                         toolkit::Color32 color_over_fill);

// Appends one quadrilateral (corners in order, each with its colour) to the draw list as two triangles.
void add_mesh_quad(ImDrawList& list, const std::array<toolkit::Vec2, 4>& corners,
                   const std::array<toolkit::Color32, 4>& colors);

// One placeholder row of an empty explorer section: the full available width, max(body size + 8, 22) high,
// the text 20 points in, on one row cut with "…".
void explorer_placeholder_label(toolkit::Region& region, std::string_view text);

}  // namespace vantric::ui::progress
