/*
 * Derives the chrome's colours from one panel colour and paints the frame and the grips with them,
 * next to plain geometry for gaps and grip dots. The on/off flag lives in the toolkit context
 * under one id shared by its getter and setter; the painting functions do not consult it, so that
 * is up to their callers.
 */
#include "ui/shell/chrome.h"

#include <algorithm>

#include "ui/toolkit/context.h"
#include "ui/toolkit/painter.h"

namespace vantric::ui::shell {
namespace {

namespace tk = vantric::ui::toolkit;

std::uint8_t saturate(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

Rgba8 step_colour(Rgba8 c, int by) { return {saturate(c.r + by), saturate(c.g + by), saturate(c.b + by), 255}; }

// A channel above cap + by comes out lower than it went in: with a cap of 200 and a step of 10,
// 230 becomes 210.
Rgba8 capped_raise(Rgba8 c, int cap, int by) {
    return {saturate(std::min<int>(c.r, cap) + by), saturate(std::min<int>(c.g, cap) + by),
            saturate(std::min<int>(c.b, cap) + by), 255};
}

ChromeColours chrome_colours(Rgba8 p, bool dark) {
    ChromeColours c;
    c.band = step_colour(p, dark ? -13 : -22);
    c.card_outline = dark ? capped_raise(p, 241, 14) : step_colour(p, -34);
    c.window_fill = step_colour(p, dark ? 8 : 7);
    c.window_outline = step_colour(p, dark ? 34 : -40);
    c.grip = step_colour(p, dark ? 48 : -80);
    c.grip_active = step_colour(p, dark ? 110 : -150);
    c.side_bar_darker = step_colour(p, dark ? -5 : -6);
    return c;
}

void paint_chrome_frame(const tk::Painter& painter, Rgba8 base, bool dark, const Rect& r, float outer_radius) {
    const ChromeColours c = chrome_colours(base, dark);
    painter.rect_stroke(r.shrunk(-3.0f).to_toolkit(), tk::CornerRadius::same(outer_radius), {5.0f, c.band},
                        tk::StrokeKind::Middle);
    // The stroke above covers 0.5 to 5.5 points outside r; this one covers 0 to 3.5, closing the
    // half-point gap next to the card.
    painter.rect_stroke(r.to_toolkit(), tk::CornerRadius::same(3.0f), {3.5f, c.band}, tk::StrokeKind::Outside);
    painter.rect_stroke(r.to_toolkit(), tk::CornerRadius::same(3.0f), {1.0f, c.card_outline}, tk::StrokeKind::Inside);
}

// The strips above and below take the screen's full width and the side strips only the scene's
// height, so no corner is covered twice. A scene equal to the screen gives an empty list.
std::vector<Rect> gap_fill_rects(const Rect& screen, const Rect& scene) {
    const Rect candidates[] = {
        {screen.left, screen.top, screen.right, scene.top},
        {screen.left, scene.bottom, screen.right, screen.bottom},
        {screen.left, scene.top, scene.left, scene.bottom},
        {scene.right, scene.top, screen.right, scene.bottom},
    };
    std::vector<Rect> rects;
    for (const Rect& r : candidates)
        if (!r.empty()) rects.push_back(r);
    return rects;
}

std::array<std::array<float, 2>, 3> grip_dots(float ax, float ay, float bx, float by) {
    const float mx = (ax + bx) * 0.5f, my = (ay + by) * 0.5f;
    // The comparison is exact: an edge counts as vertical only when both ends carry the same x,
    // and any other edge gets its dots side by side.
    if (ax == bx) return {{{mx, my - 5.0f}, {mx, my}, {mx, my + 5.0f}}};
    return {{{mx - 5.0f, my}, {mx, my}, {mx + 5.0f, my}}};
}

void paint_grip(const tk::Painter& painter, float ax, float ay, float bx, float by, Rgba8 colour) {
    for (const auto& d : grip_dots(ax, ay, bx, by)) painter.circle_filled({d[0], d[1]}, grip_dot_radius, colour);
}

tk::Id chrome_flag_id() { return tk::make_id("chrome_edges_enabled"); }

bool chrome_edges_enabled(const tk::Context& context) { return context.temp<bool>(chrome_flag_id()).value_or(true); }

void set_chrome_edges_enabled(tk::Context& context, bool enabled) { context.set_temp<bool>(chrome_flag_id(), enabled); }

}  // namespace vantric::ui::shell
