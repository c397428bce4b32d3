// The window's own chrome as the interface sees it: the on/off switch of the frame, the colours every frame
// derives from the theme's panel colour and dark flag, the painted chrome frame around a panel card, the gap
// fill between the cards and the resize grips. Geometry is in interface points.
//
// Colour steps work on red, green and blue with saturation at 0 and 255; the result is always opaque.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ui/toolkit/types.h"

namespace vantric::ui::toolkit {
class Context;
class Painter;
}  // namespace vantric::ui::toolkit

namespace vantric::ui::shell {

// A rectangle by its four edges, as the layout rules state them.
struct Rect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    bool empty() const { return !(right > left) || !(bottom > top); }
    Rect shrunk(float by) const { return {left + by, top + by, right - by, bottom - by}; }
    bool contains(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool operator==(const Rect&) const = default;

    toolkit::Rect to_toolkit() const { return toolkit::Rect::from_min_max({left, top}, {right, bottom}); }
    static Rect of(const toolkit::Rect& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }
};

using Rgba8 = toolkit::Color32;

// Each of red, green and blue raised (positive) or lowered (negative) by `by`, saturating; alpha 255.
Rgba8 step_colour(Rgba8 colour, int by);
// Raised by `by` after capping each channel at `cap` first (the card outline's rule: a channel above 241
// counts as 241 before 14 is added).
Rgba8 capped_raise(Rgba8 colour, int cap, int by);

// The colours of the chrome, from the theme's panel colour P and its dark flag.
struct ChromeColours {
    Rgba8 band;             // gap fill and the outer bands of a chrome frame: P − 13 dark, P − 22 light
    Rgba8 card_outline;     // the card's 1-point outline: min(P, 241) + 14 dark, P − 34 light
    Rgba8 window_fill;      // floating windows: P + 8 dark, P + 7 light
    Rgba8 window_outline;   // floating windows: P + 34 dark, P − 40 light
    Rgba8 grip;             // resize grips at rest: P + 48 dark, P − 80 light
    Rgba8 grip_active;      // hovered or dragged: P + 110 dark, P − 150 light
    Rgba8 side_bar_darker;  // the side bar's tree colour: P − 5 dark, P − 6 light
};
ChromeColours chrome_colours(Rgba8 panel, bool dark);

// The three outlines of a chrome frame around r: r grown by 3 with radius `outer_radius` and a centred
// 5-point stroke, r with radius 3 and a 3.5-point stroke outside it (both in the band colour), then r with
// radius 3 and a 1-point stroke inside it in the card outline colour. No fill.
void paint_chrome_frame(const toolkit::Painter& painter, Rgba8 base, bool dark, const Rect& r, float outer_radius);

// The window background left around the scene: above, below, left and right of it, each only when not empty.
std::vector<Rect> gap_fill_rects(const Rect& screen, const Rect& scene);

// The three dot centres of a resize grip on an edge from a to b (vertical edge: the middle and 5 points above
// and below; horizontal: the middle and 5 points left and right).
std::array<std::array<float, 2>, 3> grip_dots(float ax, float ay, float bx, float by);
inline constexpr float grip_dot_radius = 1.25f;
void paint_grip(const toolkit::Painter& painter, float ax, float ay, float bx, float by, Rgba8 colour);

// The id under which the frame's chrome flag is kept in the toolkit's memory.
toolkit::Id chrome_flag_id();
// Whether the window chrome is on in this frame: the value the frame builder stored at the frame's start, true
// when none is stored (a panel drawn before the builder's prologue, another context such as the detached
// preview's).
bool chrome_edges_enabled(const toolkit::Context& context);
// Stores the frame's chrome flag; the frame builder calls it first thing every frame.
void set_chrome_edges_enabled(toolkit::Context& context, bool enabled);

}  // namespace vantric::ui::shell
