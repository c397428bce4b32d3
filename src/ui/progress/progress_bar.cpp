/*
 * Draws a progress bar and a one-row placeholder through the toolkit's painter, writing to the
 * ImGui draw list directly for the gradient fill. Both public bar functions ask progress_bar_size
 * for the dimensions and return before allocating when the bar is not to be drawn; otherwise they
 * share one routine that allocates the rectangle, computes the fill and paints. Painting runs from
 * back to front, ending with the outlines and the texts, so the order of the calls decides what
 * covers what.
 */
#include "ui/progress/progress_bar.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/progress/progress_text.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/wrapped_text.h"

namespace vantric::ui::progress {
namespace {

using toolkit::Color32;
using toolkit::CornerRadius;
using toolkit::Rect;
using toolkit::Stroke;
using toolkit::Vec2;

Color32 to_color(Rgba8 c) { return Color32{c[0], c[1], c[2], c[3]}; }

constexpr float text_inset = 6.0f;
constexpr float stripe_width = 7.0f;
constexpr float stripe_step = 14.0f;

void paint_stripes(const toolkit::Painter& painter, Rect bar, Rect fill, Color32 color) {
    const toolkit::Painter clipped = painter.with_clip_rect(fill);
    const float h = bar.height();
    // Each stripe leans right by the bar's height, so the loop starts that far left of the fill
    // plus one step. With a height of 20 and a fill from 100, the first x is 66: its top edge
    // spans 86 to 93, still outside, and the next stripe is the first to reach the fill.
    for (float x = fill.left() - h - stripe_step; x < fill.right() + stripe_step; x += stripe_step) {
        const Vec2 corners[4] = {{x + h, bar.top()}, {x + h + stripe_width, bar.top()}, {x + stripe_width, bar.bottom()},
                                 {x, bar.bottom()}};
        clipped.convex_polygon(corners, color, Stroke{});
    }
}

}  // namespace

void add_mesh_quad(ImDrawList& list, const std::array<Vec2, 4>& corners, const std::array<Color32, 4>& colors) {
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    list.PrimReserve(6, 4);
    // Read after PrimReserve, which may start a new vertex offset and reset this index when 16-bit
    // indices run out, and before PrimWriteVtx, which advances it. The reserved counts must match
    // the six indices and four vertices written below.
    const ImDrawIdx base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
    for (std::size_t i = 0; i < 4; ++i) list.PrimWriteVtx(ImVec2(corners[i].x, corners[i].y), uv, colors[i].packed());
    const ImDrawIdx order[6] = {0, 1, 2, 0, 2, 3};
    for (ImDrawIdx i : order) list.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
}

void paint_progress_text(const toolkit::Painter& painter, Rect bar, Rect fill, const toolkit::TextLayout& text,
                         Vec2 position, Color32 color, Color32 color_over_fill) {
    if (text.rows.empty()) return;
    painter.with_clip_rect(bar).text_layout(position, text, color);
    if (fill.is_positive()) painter.with_clip_rect(fill).text_layout(position, text, color_over_fill);
}

namespace {
// The bar of that size at the region's cursor.
void draw_progress_bar_at(toolkit::Region& region, const ProgressBarSize& size, std::string_view percent_text,
                          std::string_view label, bool indeterminate, float fraction);
}  // namespace

void draw_progress_bar(toolkit::Region& region, std::string_view percent_text, std::string_view label,
                       bool indeterminate, float fraction) {
    const Rect room = region.content_rect();
    const ProgressBarSize size = progress_bar_size(room.width(), room.height());
    if (!size.drawn) return;
    draw_progress_bar_at(region, size, percent_text, label, indeterminate, fraction);
}

void draw_progress_bar_at_right(toolkit::Region& region, Rect room, std::string_view percent_text,
                                std::string_view label, bool indeterminate, float fraction) {
    const ProgressBarSize size = progress_bar_size(room.width(), room.height());
    if (!size.drawn) return;
    // A bar in a room 40 high is 32 high and starts 4 points down. The height never goes below 16,
    // so in a lower room the max keeps the bar at the room's top instead of moving it above.
    region.set_cursor({room.right() - size.width, room.top() + std::max(room.height() - size.height, 0.0f) * 0.5f});
    draw_progress_bar_at(region, size, percent_text, label, indeterminate, fraction);
}

namespace {
void draw_progress_bar_at(toolkit::Region& region, const ProgressBarSize& size, std::string_view percent_text,
                          std::string_view label, bool indeterminate, float fraction) {
    const toolkit::Response response =
        region.allocate_response({size.width, size.height}, region.next_auto_id(), toolkit::Sense::Hover);
    const Rect bar = response.rect;
    const toolkit::Painter& painter = region.painter();
    // Tested after the allocation, so that a bar scrolled out of sight still takes its space in
    // the layout. Returning here also skips request_repaint below, so a hidden indeterminate bar
    // asks for no further frames.
    if (!bar.intersect(painter.clip_rect()).is_positive()) return;
    // The label is a view without a guaranteed terminator, hence the explicit length; passing it
    // as an argument also keeps a "%" in it from being read as a format.
    if (response.hovered && !label.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(label.size()), label.data());

    toolkit::Context& context = region.context();
    if (indeterminate) context.request_repaint();
    const FillSpan span = progress_fill_span(bar.left(), bar.right(), indeterminate, fraction, context.time());
    const Rect fill = Rect::from_min_max({span.left, bar.top()}, {span.right, bar.bottom()});

    const toolkit::Visuals& visuals = region.style().visuals;
    const Color32 base = visuals.panel_fill;
    const ProgressBarColors colors = progress_bar_colors({base.r, base.g, base.b, base.a}, visuals.dark_mode);
    const CornerRadius rounding = CornerRadius::same(3.0f);

    painter.rect_filled(bar, rounding, to_color(colors.track));
    if (fill.width() > 0.5f) {
        if (ImDrawList* list = painter.with_clip_rect(bar).draw_list()) {
            const Rect clip = bar.intersect(painter.clip_rect());
            // The false makes this rectangle replace the current clip instead of being intersected
            // with it, which is why the painter's own clip is worked in by hand above.
            list->PushClipRect(ImVec2(clip.left(), clip.top()), ImVec2(clip.right(), clip.bottom()), false);
            const Color32 top = to_color(colors.fill_top), bottom = to_color(colors.fill_bottom);
            add_mesh_quad(*list, {fill.min, Vec2{fill.right(), fill.top()}, fill.max, Vec2{fill.left(), fill.bottom()}},
                          {top, top, bottom, bottom});
            list->PopClipRect();
        }
        paint_stripes(painter, bar, fill, to_color(colors.stripes));
        // No edge line on a sweeping segment, nor once the fill is within half a point of the
        // bar's end.
        if (!indeterminate && fill.right() < bar.right() - 0.5f)
            painter.vline(fill.right() - 0.5f, bar.top(), bar.bottom(), Stroke{1.0f, to_color(colors.leading_edge)});
    }
    // The gradient quad has square corners over a track rounded by 3 points, so each corner
    // reaches about 1.24 points past the arc. This 2-point ring in the opaque panel colour covers
    // them, and therefore has to come after the fill.
    painter.rect_stroke(bar, rounding, Stroke{2.0f, to_color(colors.outer_ring)}, toolkit::StrokeKind::Outside);
    painter.rect_stroke(bar, rounding, Stroke{1.0f, to_color(colors.inner_border)}, toolkit::StrokeKind::Inside);

    const toolkit::FontId font = region.style().text_styles.body;
    const Color32 normal = visuals.text_color();
    const Color32 over_fill = visuals.widgets.active.fg_stroke.color;
    float label_right = bar.right() - text_inset;
    if (!percent_text.empty()) {
        // Laid out before the label because its width decides the label's room. In a bar from 0 to
        // 300 a percentage 40 wide starts at 254, so the label must end by 248 and gets 242
        // points.
        const toolkit::TextLayout percent = toolkit::layout_text(context, percent_text, font);
        const Vec2 at{bar.right() - text_inset - percent.size.x, bar.center().y - percent.size.y * 0.5f};
        paint_progress_text(painter, bar, fill, percent, at, normal, over_fill);
        label_right = at.x - text_inset;
    }
    if (!label.empty()) {
        const float width = std::max(label_right - bar.left() - text_inset, 0.0f);
        const toolkit::TextLayout text =
            toolkit::layout_text(context, label, font, toolkit::TextWrapping::one_row_elided(width));
        const Vec2 at{bar.left() + text_inset, bar.center().y - text.size.y * 0.5f};
        paint_progress_text(painter, bar, fill, text, at, normal, over_fill);
    }
}

}  // namespace

void explorer_placeholder_label(toolkit::Region& region, std::string_view text) {
    const float height = std::max(region.style().text_styles.body.size + 8.0f, 22.0f);
    const Rect room = region.content_rect();
    const Rect row = region.allocate({std::max(room.width(), 0.0f), height});
    const toolkit::FontId font = region.style().text_styles.body;
    const float left = row.left() + 20.0f;
    const toolkit::TextLayout layout = toolkit::layout_text(
        region.context(), text, font, toolkit::TextWrapping::one_row_elided(std::max(row.right() - left, 0.0f)));
    region.painter().with_clip_rect(row).text_layout({left, row.center().y - layout.size.y * 0.5f}, layout,
                                                     region.style().visuals.text_color());
}

}  // namespace vantric::ui::progress
