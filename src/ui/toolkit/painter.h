// Drawing into a layer of the screen, clipped to a rectangle: filled and outlined rectangles with per-corner
// radii and strokes inside, centred on or outside the edge, lines, circles, polygons, text and images. A
// painter can reserve an empty shape and fill it later in the frame; the shape keeps its place below
// everything painted after the reservation.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "ui/toolkit/types.h"
#include "ui/toolkit/wrapped_text.h"

struct ImDrawList;

namespace vantric::ui::toolkit {

class Context;
struct PaintLayer;

enum class Align : std::uint8_t { Min, Center, Max };
struct Align2 {
    Align x = Align::Min;
    Align y = Align::Min;
    static constexpr Align2 left_top() { return {Align::Min, Align::Min}; }
    static constexpr Align2 center_center() { return {Align::Center, Align::Center}; }
    static constexpr Align2 left_center() { return {Align::Min, Align::Center}; }
    static constexpr Align2 right_center() { return {Align::Max, Align::Center}; }
    static constexpr Align2 center_top() { return {Align::Center, Align::Min}; }
};

// The index of a reserved shape of a layer painter.
struct ShapeIndex {
    std::size_t segment = 0;
};

class Painter {
public:
    Painter() = default;
    // Paints into a toolkit window's draw list.
    Painter(Context& context, ImDrawList* list, Rect clip);
    // Paints into one of the context's layers (the background or foreground of the screen).
    Painter(Context& context, PaintLayer* layer, Rect clip);

    Context& context() const { return *context_; }
    Rect clip_rect() const { return clip_; }
    // The same layer clipped to the intersection with the rectangle.
    Painter with_clip_rect(Rect clip) const;
    bool is_valid() const { return context_ != nullptr; }

    void rect_filled(Rect rect, CornerRadius radius, Color32 fill) const;
    void rect_stroke(Rect rect, CornerRadius radius, Stroke stroke, StrokeKind kind = StrokeKind::Middle) const;
    void rect(Rect rect, CornerRadius radius, Color32 fill, Stroke stroke, StrokeKind kind = StrokeKind::Inside) const;
    void line_segment(Vec2 a, Vec2 b, Stroke stroke) const;
    void hline(float x_min, float x_max, float y, Stroke stroke) const { line_segment({x_min, y}, {x_max, y}, stroke); }
    void vline(float x, float y_min, float y_max, Stroke stroke) const { line_segment({x, y_min}, {x, y_max}, stroke); }
    void circle_filled(Vec2 center, float radius, Color32 fill) const;
    void circle_stroke(Vec2 center, float radius, Stroke stroke) const;
    void convex_polygon(std::span<const Vec2> points, Color32 fill, Stroke stroke) const;
    void polyline(std::span<const Vec2> points, Stroke stroke, bool closed = false) const;
    // Text laid out beforehand, its top-left corner at pos.
    void text_layout(Vec2 pos, const TextLayout& layout, Color32 color) const;
    // One line of text anchored at pos; returns the rectangle it covers.
    Rect text(Vec2 pos, Align2 anchor, std::string_view text, FontId font, Color32 color) const;
    void image(std::uint64_t texture, Rect rect, Rect uv = Rect::from_min_max({0, 0}, {1, 1}),
               Color32 tint = Color32::gray(255)) const;

    // Reserves a place in the painter's layer for shapes given later (layer painters only); drawing after the
    // reservation lands above it.
    ShapeIndex add_empty_shape() const;
    // A painter that fills the reserved place.
    Painter reserved(ShapeIndex index) const;

    ImDrawList* draw_list() const;

private:
    Context* context_ = nullptr;
    ImDrawList* list_ = nullptr;
    PaintLayer* layer_ = nullptr;
    std::size_t segment_ = static_cast<std::size_t>(-1);  // fixed segment of a reserved-shape painter
    Rect clip_;
};

}  // namespace vantric::ui::toolkit
