/*
 * Turns the toolkit's shapes, text and images into Dear ImGui draw commands, in points, each under
 * the painter's own clip rectangle. A painter writes either to a fixed draw list or to a paint
 * layer made of segments, and draw_list() settles the target anew at each call. Most shapes that
 * would show nothing return before they touch the list. On a layer, add_empty_shape() keeps a
 * place in the stacking order, and the painter from reserved() fills it later, below what was
 * drawn in between.
 */
#include "ui/toolkit/painter.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "ui/toolkit/context.h"
#include "ui/toolkit/detail/internals.h"

namespace vantric::ui::toolkit {
namespace {

ImDrawFlags corners(const CornerRadius& r) {
    ImDrawFlags flags = 0;
    if (r.nw > 0.0f) flags |= ImDrawFlags_RoundCornersTopLeft;
    if (r.ne > 0.0f) flags |= ImDrawFlags_RoundCornersTopRight;
    if (r.sw > 0.0f) flags |= ImDrawFlags_RoundCornersBottomLeft;
    if (r.se > 0.0f) flags |= ImDrawFlags_RoundCornersBottomRight;
    // To ImGui, flags of 0 mean its default, which rounds all corners, so four square corners have
    // to be asked for by name.
    return flags == 0 ? ImDrawFlags_RoundCornersNone : flags;
}

// Draws with the painter's clip rectangle pushed on the list.
template <typename F>
void clipped(ImDrawList* list, const Rect& clip, F&& draw) {
    // Without a target the call draws nothing. The `true` below intersects with the clip already
    // on the list, so a painter can't draw outside the window that owns the list.
    if (!list) return;
    list->PushClipRect(to_im(clip.min), to_im(clip.max), true);
    draw(*list);
    list->PopClipRect();
}

}  // namespace

Painter::Painter(Context& context, ImDrawList* list, Rect clip) : context_(&context), list_(list), clip_(clip) {}

Painter::Painter(Context& context, PaintLayer* layer, Rect clip) : context_(&context), layer_(layer), clip_(clip) {}

Painter Painter::with_clip_rect(Rect clip) const {
    Painter p = *this;
    // Intersecting means a derived painter can only narrow the area. The copy also keeps the
    // target, including a reserved segment.
    p.clip_ = clip_.intersect(clip);
    return p;
}

ImDrawList* Painter::draw_list() const {
    if (list_) return list_;
    if (!layer_) return nullptr;
    // A reserved segment goes before the current one. The current one is looked up at each call,
    // so a painter made before a reservation moves on to the segment opened after it.
    if (segment_ != static_cast<std::size_t>(-1)) return layer_->segments[segment_].get();
    return layer_->current();
}

void Painter::rect_filled(Rect rect, CornerRadius radius, Color32 fill) const {
    if (fill.a == 0 || !rect.is_positive()) return;
    clipped(draw_list(), clip_, [&](ImDrawList& l) {
        // ImGui takes one radius per rectangle: corners with a radius above zero share
        // max_radius(), the others stay square.
        l.AddRectFilled(to_im(rect.min), to_im(rect.max), to_im(fill), radius.max_radius(), corners(radius));
    });
}

void Painter::rect_stroke(Rect rect, CornerRadius radius, Stroke stroke, StrokeKind kind) const {
    if (!stroke.is_visible()) return;
    // The outline is a path stroked along its middle; inside and outside strokes move the path by half the
    // width so that the stroke's edge lies on the rectangle's edge.
    const float half = stroke.width * 0.5f;
    // With a width of 2, an Inside stroke on a rectangle from 0 to 10 runs along 1 to 9, and an
    // Outside one along -1 to 11.
    const float shift = kind == StrokeKind::Inside ? -half : kind == StrokeKind::Outside ? half : 0.0f;
    const Rect path = rect.expand(shift);
    // An Inside stroke wider than the rectangle turns the path inside out: width 10 on a side of 8
    // leaves -2, and nothing is drawn.
    if (path.width() < 0.0f || path.height() < 0.0f) return;
    // The radius follows the path to stay concentric with the rectangle's corners. The flags below
    // come from the unshifted radius, so a square corner stays square even when an Outside shift
    // makes r positive.
    const float r = std::max(radius.max_radius() + shift, 0.0f);
    clipped(draw_list(), clip_, [&](ImDrawList& l) {
        l.PathRect(to_im(path.min), to_im(path.max), r, corners(radius));
        l.PathStroke(to_im(stroke.color), ImDrawFlags_Closed, stroke.width);
    });
}

void Painter::rect(Rect r, CornerRadius radius, Color32 fill, Stroke stroke, StrokeKind kind) const {
    // The fill goes first so that the stroke lies over it.
    rect_filled(r, radius, fill);
    rect_stroke(r, radius, stroke, kind);
}

void Painter::line_segment(Vec2 a, Vec2 b, Stroke stroke) const {
    if (!stroke.is_visible()) return;
    clipped(draw_list(), clip_, [&](ImDrawList& l) { l.AddLine(to_im(a), to_im(b), to_im(stroke.color), stroke.width); });
}

void Painter::circle_filled(Vec2 center, float radius, Color32 fill) const {
    if (fill.a == 0 || radius <= 0.0f) return;
    clipped(draw_list(), clip_, [&](ImDrawList& l) { l.AddCircleFilled(to_im(center), radius, to_im(fill)); });
}

void Painter::circle_stroke(Vec2 center, float radius, Stroke stroke) const {
    if (!stroke.is_visible() || radius <= 0.0f) return;
    clipped(draw_list(), clip_, [&](ImDrawList& l) {
        // A segment count of 0 lets ImGui choose one from the radius.
        l.AddCircle(to_im(center), radius, to_im(stroke.color), 0, stroke.width);
    });
}

void Painter::convex_polygon(std::span<const Vec2> points, Color32 fill, Stroke stroke) const {
    if (points.size() < 3) return;
    std::vector<ImVec2> im(points.size());
    std::transform(points.begin(), points.end(), im.begin(), [](Vec2 p) { return to_im(p); });
    clipped(draw_list(), clip_, [&](ImDrawList& l) {
        if (fill.a > 0) l.AddConvexPolyFilled(im.data(), static_cast<int>(im.size()), to_im(fill));
        if (stroke.is_visible())
            l.AddPolyline(im.data(), static_cast<int>(im.size()), to_im(stroke.color), ImDrawFlags_Closed, stroke.width);
    });
}

void Painter::polyline(std::span<const Vec2> points, Stroke stroke, bool closed) const {
    if (points.size() < 2 || !stroke.is_visible()) return;
    std::vector<ImVec2> im(points.size());
    std::transform(points.begin(), points.end(), im.begin(), [](Vec2 p) { return to_im(p); });
    clipped(draw_list(), clip_, [&](ImDrawList& l) {
        l.AddPolyline(im.data(), static_cast<int>(im.size()), to_im(stroke.color), closed ? ImDrawFlags_Closed : 0,
                      stroke.width);
    });
}

void Painter::text_layout(Vec2 pos, const TextLayout& layout, Color32 color) const {
    if (layout.is_empty() || color.a == 0) return;
    ImFont* font = context_->font(layout.font);
    clipped(draw_list(), clip_, [&](ImDrawList& l) {
        float y = pos.y;
        for (const TextRow& row : layout.rows) {
            if (!row.text.empty())
                l.AddText(font, layout.font.size, ImVec2(pos.x, y), to_im(color), row.text.data(),
                          row.text.data() + row.text.size());
            // Empty rows still take their height: from y 10 with a row height of 16, the row after
            // an empty second one lands at 42.
            y += layout.row_height;
        }
    });
}

Rect Painter::text(Vec2 pos, Align2 anchor, std::string_view text, FontId font, Color32 color) const {
    const Vec2 size = context_->text_size(text, font);
    auto offset = [](Align a, float extent) { return a == Align::Min ? 0.0f : a == Align::Center ? extent * 0.5f : extent; };
    // The anchor names the point of the text box that sits on pos: a box 40 wide, centred at x
    // 100, starts at 80.
    const Vec2 min{pos.x - offset(anchor.x, size.x), pos.y - offset(anchor.y, size.y)};
    const Rect rect = Rect::from_min_size(min, size);
    // The rectangle is returned even when nothing is drawn, so callers can use invisible text for
    // measuring.
    if (text.empty() || color.a == 0) return rect;
    ImFont* f = context_->font(font);
    clipped(draw_list(), clip_, [&](ImDrawList& l) {
        // The end pointer is needed because a string_view need not end in a null character.
        l.AddText(f, font.size, to_im(min), to_im(color), text.data(), text.data() + text.size());
    });
    return rect;
}

void Painter::image(std::uint64_t texture, Rect rect, Rect uv, Color32 tint) const {
    if (!rect.is_positive()) return;
    clipped(draw_list(), clip_, [&](ImDrawList& l) {
        l.AddImage(to_im_texture(texture), to_im(rect.min), to_im(rect.max), to_im(uv.min), to_im(uv.max), to_im(tint));
    });
}

ShapeIndex Painter::add_empty_shape() const {
    // A plain draw list can't be filled out of order; the index of -1 makes reserved() return an
    // unchanged copy, which draws at the list's end.
    if (!layer_) return {static_cast<std::size_t>(-1)};
    layer_->open_segment();
    const ShapeIndex index{layer_->used - 1};
    // The second segment takes all later drawing. If segment 0 is current, the shape gets segment
    // 1 and what follows goes to segment 2.
    layer_->open_segment();
    return index;
}

Painter Painter::reserved(ShapeIndex index) const {
    Painter p = *this;
    // The bound also rejects the -1 index, which is the largest size_t.
    if (layer_ && index.segment < layer_->used) p.segment_ = index.segment;
    return p;
}

}  // namespace vantric::ui::toolkit
