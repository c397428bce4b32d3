/*
 * Computes and paints the marks drawn straight over the scene, in two layers: functions that turn
 * numbers into plans, entries or dash pieces, and paint functions that hand the results to a
 * Painter. For the scale bar, the width from the plan goes to placement, and the placed rectangle,
 * the plan and an ink pair go to painting. For the axis gizmo, one sorted entry list serves both
 * painting and click testing, so the drawn ends and the click targets coincide. Tool records pass
 * through `scaled` to become interface points and are then painted, with absent points skipped.
 * Nothing is kept between calls; within a painter the call order decides what lies on top.
 */
#include "ui/shell/scene_overlays.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <compare>

#include "ui/toolkit/painter.h"

namespace vantric::ui::shell {
namespace {

namespace tk = vantric::ui::toolkit;

tk::Vec2 v2(std::array<float, 2> p) { return {p[0], p[1]}; }
tk::Color32 col(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) { return {r, g, b, a}; }

// Units per metre, indexed by the numeric value of ScaleUnit, so the order must follow the enum:
// 2000 m times 0.001 is 2 km.
constexpr double unit_factors[] = {0.001, 1.0, 100.0, 1000.0};
// The six label positions as fractions of the bar. Neighbouring pairs bound the five blocks, so
// the loops over 5 blocks and 6 labels depend on this length.
constexpr double tick_fractions[] = {0.0, 0.05, 0.1, 0.25, 0.5, 1.0};

double factor(ScaleUnit u) { return unit_factors[static_cast<int>(u)]; }

// Lengths below this count as zero in the vector and segment helpers, which keeps them from
// dividing by almost nothing.
constexpr float tiny = 1.1920929e-07f;  // 2^-23

std::array<float, 3> normalised_or(const std::array<float, 3>& v, std::array<float, 3> fallback) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated comparison so that a NaN length also takes the fallback.
    if (!(length > tiny)) return fallback;
    return {v[0] / length, v[1] / length, v[2] / length};
}

std::array<float, 3> cross(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float distance(std::array<float, 2> a, std::array<float, 2> b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

float distance_to_segment(std::array<float, 2> q, std::array<float, 2> a, std::array<float, 2> b) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float length_squared = dx * dx + dy * dy;
    // A segment shrunk to a point, or one with a NaN length, is measured from its start instead of
    // dividing by its squared length.
    if (!(std::sqrt(length_squared) >= tiny)) return distance(q, a);
    // The projection of q on the line, held to the segment's ends. With a = (0, 0), b = (10, 0)
    // and q = (13, 4), t is 1.3, cut to 1, and the distance is 5, measured to b.
    const float t = std::clamp(((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / length_squared, 0.0f, 1.0f);
    return distance(q, {a[0] + t * dx, a[1] + t * dy});
}

}  // namespace

// ---- scale bar -------------------------------------------------------------------------------------------------

const char* scale_unit_name(ScaleUnit u) {
    // Indexed by the enum's value, in the same order as the unit factors.
    static constexpr const char* names[] = {"km", "m", "cm", "mm"};
    return names[static_cast<int>(u)];
}

// Trims fixed three-decimal text in steps: 0.25 goes from "0.250" to "0.25" to ".25", and 100 from
// "100.000" to "100." to "100". The order matters, because the zeros must go before the point can
// be seen at the end.
std::string format_scale_label(double value) {
    std::string text = fmt::format("{:.3f}", value);
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    // A small negative value such as -0.0001 rounds to "-0.000" and is trimmed to "-0", which
    // would show a sign on a zero.
    if (text == "-0") text = "0";
    // Zero has already lost its point here and stays "0"; only fractions such as "0.5" lose their
    // leading digit.
    if (text.starts_with("0.")) text.erase(0, 1);
    return text;
}

// Measures how crowded a unit would make the bar. For 2 m, metres give ".1", ".2", ".5", "1" and
// "m", 8 characters; centimetres give "10", "20", "50", "100" and "cm", 11.
std::size_t scale_label_set_width(ScaleUnit unit, double length_metres) {
    std::size_t width = std::string_view(scale_unit_name(unit)).size();
    for (int i = 1; i <= 4; ++i) width += format_scale_label(length_metres * factor(unit) * tick_fractions[i]).size();
    return width;
}

std::optional<ScaleBarPlan> plan_scale_bar(double m) {
    if (!std::isfinite(m) || !(m > 0.0) || !std::isnormal(m)) return std::nullopt;
    // The length a bar 320 points wide would stand for; the rounding below moves the real width to
    // roughly 183 to 457 points.
    const double t = m * 320.0;
    const double base = std::pow(10.0, std::floor(std::log10(t)));
    const double r = t / base;
    // Rounds the leading part r, from 1 up to 10, to 1, 2, 5 or 10. With 0.0075 m per point, t is
    // 2.4, the base 1 and r 2.4, so the bar stands for 2 m and is about 267 points wide.
    const double multiplier = r < 1.5 ? 1.0 : r < 3.5 ? 2.0 : r < 7.5 ? 5.0 : 10.0;
    ScaleBarPlan plan;
    plan.length_metres = base * multiplier;
    plan.width_points = static_cast<float>(plan.length_metres / m);
    // A huge but finite scale can overflow in the multiplication by 320; the width is then
    // infinite and there is no plan.
    if (!std::isfinite(plan.width_points)) return std::nullopt;

    // Picks the unit whose labels take the fewest characters, leaving out units in which the whole
    // bar measures less than 0.1. The comparison is strict, so a tie keeps the larger unit: 1000 m
    // needs 12 characters both in kilometres and in metres, and becomes 1 km.
    int chosen = -1;
    for (int u = 0; u < 4; ++u) {
        if (!(plan.length_metres * unit_factors[u] >= 0.1)) continue;
        if (chosen < 0 || scale_label_set_width(ScaleUnit(u), plan.length_metres) <
                              scale_label_set_width(ScaleUnit(chosen), plan.length_metres))
            chosen = u;
    }
    // No unit qualifies when the bar is under 0.1 mm long, so millimetres are the last resort.
    plan.unit = chosen < 0 ? ScaleUnit::Millimetre : ScaleUnit(chosen);
    for (int i = 0; i < 6; ++i)
        plan.labels[i] = format_scale_label(plan.length_metres * factor(plan.unit) * tick_fractions[i]);
    // Added after the loop so that only the full-length label carries the unit: a 2 m bar reads 0,
    // .1, .2, .5, 1, 2m.
    plan.labels[5] += scale_unit_name(plan.unit);
    return plan;
}

Rect place_scale_bar(const Rect& scene, float w, const std::optional<Rect>& column) {
    // The extra 36 points are 18 on each side, room for the end labels, which are centred on the
    // bar's ends. The painter starts the bar 18 points in, so the two numbers must change
    // together.
    const float width = w + 36.0f;
    const float bottom = scene.bottom - 10.0f;
    float right = scene.right - 10.0f;
    if (column) {
        const float top = bottom - 21.0f;
        // Touching edges count as overlapping in both directions.
        const bool vertical = top <= column->bottom && bottom >= column->top;
        const bool horizontal = right - width <= column->right && right >= column->left;
        // Moves the bar to 10 points left of the column, but not so far that its left edge leaves
        // the scene; in a narrow scene it may therefore still cover the column. With the scene's
        // left at 0, the column's left at 740 and a width of 300, the right edge becomes 730.
        if (vertical && horizontal) right = std::max(column->left - 10.0f, scene.left + width);
    }
    return {right - width, bottom - 21.0f, right, bottom};
}

ScaleBarInk scale_bar_ink(const std::array<float, 4>& c) {
    // Relative luminance with the Rec. 709 weights, which hold for linear channel values and not
    // for gamma-encoded ones. The fourth component is ignored.
    const float y = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    const Rgba8 black{0, 0, 0, 255}, white{255, 255, 255, 255};
    return y > 0.45f ? ScaleBarInk{black, white} : ScaleBarInk{white, black};
}

void paint_scale_bar(const tk::Painter& painter, const Rect& area, const ScaleBarPlan& plan, const ScaleBarInk& ink) {
    const float x0 = area.left + 18.0f, y0 = area.top + 1.0f, w = plan.width_points;
    for (int i = 0; i < 5; ++i) {
        const Rect block{x0 + float(tick_fractions[i]) * w, y0, x0 + float(tick_fractions[i + 1]) * w, y0 + 5.0f};
        // Blocks 0, 2 and 4 are solid and 1 and 3 outlined, the outline drawn inside so that it
        // does not widen the block.
        if (i % 2 == 0)
            painter.rect_filled(block.to_toolkit(), {}, ink.ink);
        else
            painter.rect_stroke(block.to_toolkit(), {}, {1.0f, ink.ink}, tk::StrokeKind::Inside);
    }
    const tk::FontId font{tk::FontFamily::Bold, 11.0f};
    for (int i = 0; i < 6; ++i) {
        const tk::Vec2 at{x0 + float(tick_fractions[i]) * w, y0 + 5.0f + 2.0f};
        // The shadow goes first, one point right and down, so that the ink covers it.
        painter.text(at + tk::Vec2{1.0f, 1.0f}, tk::Align2::center_top(), plan.labels[i], font, ink.shadow);
        painter.text(at, tk::Align2::center_top(), plan.labels[i], font, ink.ink);
    }
}

// ---- world axis gizmo ------------------------------------------------------------------------------------------

std::vector<GizmoAxisEntry> gizmo_axis_entries(const std::array<float, 3>& view_direction,
                                               const std::array<float, 3>& up_direction,
                                               const std::array<float, 2>& o) {
    // Builds the camera's frame with fallbacks for vectors too short to normalise. Up is
    // normalised but not made perpendicular to the view, so the caller should pass perpendicular
    // vectors for an undistorted gizmo.
    const auto forward = normalised_or(view_direction, {0, 0, -1});
    const auto up = normalised_or(up_direction, {0, 1, 0});
    // Forward cross up gives screen right: (0, 0, -1) with (0, 1, 0) gives (1, 0, 0). When the two
    // are parallel the product vanishes and +X stands in.
    const auto right = normalised_or(cross(forward, up), {1, 0, 0});
    static constexpr const char* labels[] = {"X", "Y", "Z"};
    static constexpr Rgba8 colours[] = {{235, 55, 55, 255}, {118, 210, 38, 255}, {58, 136, 225, 255}};
    std::vector<GizmoAxisEntry> entries;
    entries.reserve(6);
    for (int axis = 0; axis < 3; ++axis) {
        for (const float s : {1.0f, -1.0f}) {
            GizmoAxisEntry e;
            e.label = labels[axis];
            e.axis = {0, 0, 0};
            e.axis[axis] = s;
            e.colour = colours[axis];
            const float u = dot(e.axis, right), v = dot(e.axis, up);
            // The axis's length as seen on screen: 1 when it lies in the screen plane, 0 when it
            // points along the view. The up part is negated because screen y runs down.
            const float w = std::hypot(u, -v);
            // An axis seen almost end on has no usable screen direction, so a fixed upward one
            // replaces the division by nearly zero. The end still falls practically on the centre,
            // because its offset is multiplied by w.
            e.direction = w < 0.001f ? std::array<float, 2>{0.0f, -1.0f} : std::array<float, 2>{u / w, -v / w};
            e.end = {o[0] + 31.0f * w * e.direction[0], o[1] + 31.0f * w * e.direction[1]};
            e.depth = dot(e.axis, forward);
            e.positive = s > 0;
            entries.push_back(e);
        }
    }
    // Farthest first, so that nearer ends are painted over farther ones; the painter also relies
    // on this order to place the centre dot. A plain float comparison would not be a valid sort
    // order if a depth were NaN.
    std::stable_sort(entries.begin(), entries.end(), [](const GizmoAxisEntry& a, const GizmoAxisEntry& b) {
        // The total order of floats, largest first: -0 below +0, NaN at the ends.
        return std::strong_order(a.depth, b.depth) > 0;
    });
    return entries;
}

std::array<std::uint8_t, 2> gizmo_alphas(float depth) {
    // Maps depth +1 (away) to 0 and -1 (towards the viewer) to 1, so nearer ends are more opaque.
    // The disc and line alphas are 80 and 45 at depth +1, 163 and 113 at 0, and 245 and 180 at -1.
    const float t = std::clamp((1.0f - depth) * 0.5f, 0.0f, 1.0f);
    const auto alpha = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return {alpha(t * 165.0f + 80.0f), alpha(t * 135.0f + 45.0f)};
}

// Each end can be hit on its disc, within 12 points, or on the outer 15 points of its stalk,
// within 6. The smallest score wins over all entries, and on an exact tie the entry earlier in the
// list stays.
std::optional<std::uint8_t> gizmo_click_view(const std::vector<GizmoAxisEntry>& entries, const std::array<float, 2>& q) {
    const GizmoAxisEntry* candidate = nullptr;
    float best = 0.0f;
    for (const auto& e : entries) {
        const float d = distance(q, e.end);
        if (d <= 12.0f && (!candidate || d < best)) candidate = &e, best = d;
        const std::array<float, 2> stalk_start{e.end[0] - 15.0f * e.direction[0], e.end[1] - 15.0f * e.direction[1]};
        const float s = distance_to_segment(q, stalk_start, e.end);
        // A stalk hit scores 4 points worse than its distance, so a close disc is preferred. A
        // click right on one stalk scores 4 and still beats another end 5 points away, but loses
        // to one 3 points away.
        if (s <= 6.0f && (!candidate || best > s + 4.0f)) candidate = &e, best = s + 4.0f;
    }
    if (!candidate) return std::nullopt;
    const auto& a = candidate->axis;
    // An entry's axis has one component of +1 or -1 and zeros elsewhere, so the half thresholds
    // only read which one and its sign. What remains at the end is -Z.
    if (a[0] > 0.5f) return 5;
    if (a[0] < -0.5f) return 4;
    if (a[1] > 0.5f) return 2;
    if (a[1] < -0.5f) return 3;
    if (a[2] > 0.5f) return 0;
    return 1;
}

void paint_axis_gizmo(const tk::Painter& painter, const std::vector<GizmoAxisEntry>& entries,
                      const std::array<float, 2>& o) {
    bool centre_drawn = false;
    const auto centre_dot = [&] {
        painter.circle_filled(v2(o), 4.0f, col(238, 242, 246, 235));
        centre_drawn = true;
    };
    for (const auto& e : entries) {
        // The centre dot goes in just before the first end that points towards the viewer,
        // covering the stalks behind it and lying under those in front. This needs the entries in
        // their sorted order.
        if (!centre_drawn && e.depth < 0.0f) centre_dot();
        const auto [disc_alpha, line_alpha] = gizmo_alphas(e.depth);
        const tk::Color32 line = col(e.colour.r, e.colour.g, e.colour.b, line_alpha);
        const tk::Color32 disc = col(e.colour.r, e.colour.g, e.colour.b, disc_alpha);
        // An end within 3 points of the centre gets no stalk, since the centre dot would hide it.
        if (distance(e.end, o) > 3.0f) painter.line_segment(v2(o), v2(e.end), {2.0f, line});
        if (e.positive) {
            painter.circle_filled(v2(e.end), 8.0f, disc);
            painter.text(v2(e.end), tk::Align2::center_center(), e.label, {tk::FontFamily::Proportional, 12.5f},
                         col(25, 32, 40));
        } else {
            painter.circle_stroke(v2(e.end), 6.0f, {1.4f, disc});
        }
    }
    // Reached without a dot when no entry has a negative depth, for example with an empty list.
    if (!centre_drawn) centre_dot();
}

// ---- cursor marker ---------------------------------------------------------------------------------------------

void paint_cursor_marker(const tk::Painter& painter, const Rect& scene, std::array<float, 2> p) {
    if (!scene.contains(p[0], p[1])) return;
    const tk::Color32 c = col(255, 180, 0, 220);
    painter.circle_stroke(v2(p), 4.0f, {1.5f, c});
    painter.line_segment({p[0] - 8.0f, p[1]}, {p[0] + 8.0f, p[1]}, {1.5f, c});
    painter.line_segment({p[0], p[1] - 8.0f}, {p[0], p[1] + 8.0f}, {1.5f, c});
}

// ---- tool feedback ---------------------------------------------------------------------------------------------

void paint_selection_rectangle(const tk::Painter& painter, const Rect& scene, std::array<float, 2> start,
                               std::array<float, 2> current) {
    // A drag straight up or down has equal x values and counts as right-to-left, so it is drawn
    // blue and solid.
    const bool left_to_right = current[0] > start[0];
    const Rect r{std::max(std::min(start[0], current[0]), scene.left),
                 std::max(std::min(start[1], current[1]), scene.top),
                 std::min(std::max(start[0], current[0]), scene.right),
                 std::min(std::max(start[1], current[1]), scene.bottom)};
    const Rgba8 c = left_to_right ? Rgba8{80, 220, 100, 255} : Rgba8{87, 163, 255, 255};
    painter.rect_filled(r.to_toolkit(), {}, col(c.r, c.g, c.b, 14));
    if (!left_to_right) {
        painter.rect_stroke(r.to_toolkit(), {}, {1.0f, c}, tk::StrokeKind::Inside);
        return;
    }
    // Dashes 6 points long at every multiple of 10 points from each side's start, cut at its end.
    const auto dashes = [&](tk::Vec2 a, tk::Vec2 b) {
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        // A side of no length has no direction to divide out.
        if (!(length > 0.0f)) return;
        const float dx = (b.x - a.x) / length, dy = (b.y - a.y) / length;
        for (float s = 0.0f; s < length; s += 10.0f) {
            const float e = std::min(s + 6.0f, length);
            painter.line_segment({a.x + dx * s, a.y + dy * s}, {a.x + dx * e, a.y + dy * e}, {1.0f, c});
        }
    };
    // The sides run clockwise on screen from the top-left corner, so each corner starts a fresh
    // dash.
    dashes({r.left, r.top}, {r.right, r.top});
    dashes({r.right, r.top}, {r.right, r.bottom});
    dashes({r.right, r.bottom}, {r.left, r.bottom});
    dashes({r.left, r.bottom}, {r.left, r.top});
}

void paint_triangulation_conflicts(const tk::Painter& painter, const std::vector<ConflictSegment>& segments,
                                   const std::vector<std::array<float, 2>>& points) {
    for (const auto& s : segments) {
        if (!s.a || !s.b) continue;
        // The wider black line lies under the red one and leaves a one-point dark edge on each
        // side.
        painter.line_segment(v2(*s.a), v2(*s.b), {5.0f, col(0, 0, 0)});
        painter.line_segment(v2(*s.a), v2(*s.b), {3.0f, col(245, 65, 65)});
    }
    for (const auto& p : points) {
        painter.circle_filled(v2(p), 9.0f, col(245, 65, 65));
        painter.circle_filled(v2(p), 5.0f, col(255, 255, 0));
        painter.circle_stroke(v2(p), 9.0f, {1.5f, col(255, 255, 255)});
    }
}

// ---- tool overlays ---------------------------------------------------------------------------------------------

namespace {

constexpr tk::Color32 white = {255, 255, 255, 255};
constexpr tk::Color32 marker_yellow = {255, 220, 50, 255};
constexpr tk::Color32 preview_yellow = {255, 220, 0, 255};
constexpr tk::Color32 pick_orange = {255, 200, 50, 255};
constexpr tk::Color32 edit_orange = {255, 150, 50, 255};
constexpr tk::Color32 pick_blue = {87, 163, 255, 255};
constexpr tk::Color32 handle_blue = {50, 150, 255, 255};
// In the order X, Y, Z; the move gizmo indexes it by axis number.
constexpr tk::Color32 axis_colours[] = {{255, 51, 82, 255}, {139, 220, 0, 255}, {40, 144, 255, 255}};

OptionalPoint scaled_point(const OptionalPoint& p, float f) {
    if (!p) return std::nullopt;
    return ScreenPoint{(*p)[0] * f, (*p)[1] * f};
}
// Absent points keep their places, so indices and ranges that refer to the list stay valid after
// scaling.
std::vector<OptionalPoint> scaled_points(const std::vector<OptionalPoint>& points, float f) {
    std::vector<OptionalPoint> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(scaled_point(p, f));
    return out;
}

// Multiplies the colour's own alpha, rounding and clamping to a byte: an opaque colour at 0.6 gets
// alpha 153.
tk::Color32 at_opacity(tk::Color32 c, float opacity) {
    return {c.r, c.g, c.b, static_cast<std::uint8_t>(std::clamp(std::lround(c.a * opacity), 0L, 255L))};
}

// Lines between consecutive present points; a pair with an absent point is skipped.
void consecutive_lines(const tk::Painter& painter, const std::vector<OptionalPoint>& points, tk::Stroke stroke,
                       bool closed) {
    const std::size_t n = points.size();
    // A closed list has one more pair, from the last point back to the first: four points give
    // four lines. The test for zero keeps the unsigned n - 1 from wrapping on an empty list.
    const std::size_t pairs = closed && n > 1 ? n : (n > 0 ? n - 1 : 0);
    for (std::size_t i = 0; i < pairs; ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % n];
        if (a && b) painter.line_segment(v2(*a), v2(*b), stroke);
    }
}

// The chosen index's point, when the index is set, within the list and its point present.
OptionalPoint chosen_point(const std::vector<OptionalPoint>& points, const std::optional<std::size_t>& index) {
    if (!index || *index >= points.size()) return std::nullopt;
    return points[*index];
}

}  // namespace

// Copies the whole record and then overwrites what is measured in pixels, so opacities and handle
// numbers carry over unchanged. A new position or length field must be scaled here too, or it
// stays in physical pixels.
MoveGizmoOverlay MoveGizmoOverlay::scaled(float f) const {
    MoveGizmoOverlay out = *this;
    out.centre = {centre[0] * f, centre[1] * f};
    out.ring_radius = ring_radius * f;
    for (auto& plane : out.planes)
        if (plane.corners)
            for (auto& c : *plane.corners) c = {c[0] * f, c[1] * f};
    for (auto& axis : out.axes) axis.end = scaled_point(axis.end, f);
    return out;
}

// The direction is left unscaled because the painter normalises it and its length has no effect.
ChamferOverlay ChamferOverlay::scaled(float f) const {
    ChamferOverlay out = *this;
    out.first_marker = scaled_point(first_marker, f);
    out.corner = scaled_point(corner, f);
    out.target = scaled_point(target, f);
    out.preview_ring = scaled_points(preview_ring, f);
    return out;
}

SplitOverlay SplitOverlay::scaled(float f) const {
    SplitOverlay out = *this;
    out.vertices = scaled_points(vertices, f);
    return out;
}

BezierOverlay BezierOverlay::scaled(float f) const {
    BezierOverlay out = *this;
    out.polyline = scaled_points(polyline, f);
    out.vertices = scaled_points(vertices, f);
    out.curve = scaled_points(curve, f);
    for (auto& c : out.controls) c = scaled_point(c, f);
    return out;
}

RelimitOverlay RelimitOverlay::scaled(float f) const {
    RelimitOverlay out = *this;
    out.endpoint = scaled_point(endpoint, f);
    out.side_from = scaled_point(side_from, f);
    out.side_to = scaled_point(side_to, f);
    return out;
}

// The string ranges carry over unchanged, since scaling keeps the number and order of the
// vertices.
OffsetOverlay OffsetOverlay::scaled(float f) const {
    OffsetOverlay out = *this;
    out.offset_vertices = scaled_points(offset_vertices, f);
    out.source_vertices = scaled_points(source_vertices, f);
    return out;
}

std::vector<std::array<ScreenPoint, 2>> dashed_line_segments(ScreenPoint a, ScreenPoint b) {
    constexpr float dash = 6.0f, period = 10.0f;
    std::vector<std::array<ScreenPoint, 2>> pieces;
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float length = std::hypot(dx, dy);
    // Coinciding points give no direction, and an infinite length would leave the loop below
    // without an end.
    if (!(length > 0.0f) || !std::isfinite(length)) return pieces;
    const float ux = dx / length, uy = dy / length;
    const auto at = [&](float t) { return ScreenPoint{a[0] + ux * t, a[1] + uy * t}; };
    for (float t = 0.0f; t < length; t += period) pieces.push_back({at(t), at(std::min(t + dash, length))});
    return pieces;
}

void paint_offset_preview(const tk::Painter& painter, const OffsetOverlay& o) {
    constexpr tk::Color32 connector = {255, 230, 40, 220};
    // The lists are matched index for index, so vertices beyond the shorter one get no connector.
    const std::size_t pairs = std::min(o.offset_vertices.size(), o.source_vertices.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        if (!o.source_vertices[i] || !o.offset_vertices[i]) continue;
        for (const auto& [from, to] : dashed_line_segments(*o.source_vertices[i], *o.offset_vertices[i]))
            painter.line_segment(v2(from), v2(to), {2.0f, connector});
    }
    const auto& v = o.offset_vertices;
    const auto segment = [&](std::size_t i, std::size_t j) {
        if (v[i] && v[j]) painter.line_segment(v2(*v[i]), v2(*v[j]), {2.0f, preview_yellow});
    };
    for (const auto& string : o.strings) {
        // Empty or reversed ranges and those running past the vertices are dropped whole. The
        // segment helper indexes without a check of its own and depends on this test.
        if (!(string.start < string.end) || string.end > v.size()) continue;
        const std::size_t n = string.end - string.start;
        if (string.closed) {
            // The remainder brings the last segment back to the start: a closed string from 4 to 7
            // draws 4-5, 5-6 and 6-4.
            for (std::size_t k = 1; k <= n; ++k) segment(string.start + k - 1, string.start + k % n);
        } else {
            for (std::size_t i = string.start; i + 1 < string.end; ++i) segment(i, i + 1);
        }
    }
}

void paint_move_gizmo(const tk::Painter& painter, const MoveGizmoOverlay& g) {
    // Handles 0 to 2 are the planes and 3 is the ring. The axes have their own pair of fields, so
    // axis 0 and plane 0 are not confused.
    const auto handle_active = [&](int i) {
        return (g.hovered_handle && *g.hovered_handle == i) || (g.dragged_handle && *g.dragged_handle == i);
    };
    // Plane 0 lies across Z, 1 across Y, 2 across X: each takes the colour of the axis it faces.
    static constexpr int plane_axis[] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        const auto& plane = g.planes[i];
        if (!plane.corners || !(plane.opacity > 0.0f)) continue;
        const bool active = handle_active(i);
        const tk::Color32 colour = active ? white : axis_colours[plane_axis[i]];
        // The border takes this opacity and the fill half of it: a fully visible idle plane has
        // 0.6 and 0.3. An active plane turns white but still follows its own opacity.
        const float alpha = plane.opacity * (active ? 1.0f : 0.6f);
        std::vector<tk::Vec2> corners;
        for (const auto& c : *plane.corners) corners.push_back(v2(c));
        painter.convex_polygon(corners, at_opacity(colour, alpha * 0.5f), {active ? 2.0f : 1.0f, at_opacity(colour, alpha)});
    }
    if (handle_active(3))
        painter.circle_stroke(v2(g.centre), g.ring_radius, {2.5f, white});
    else
        painter.circle_stroke(v2(g.centre), g.ring_radius, {1.8f, col(255, 255, 255, 153)});

    for (int i = 0; i < 3; ++i) {
        const auto& axis = g.axes[i];
        if (!axis.end || !(axis.opacity > 0.0f)) continue;
        const float length = distance(*axis.end, g.centre);
        // An axis seen nearly end on would put its arrow inside the ring, so it is left out until
        // it clears the ring by more than 2 points. This also keeps the division by length below
        // away from zero.
        if (!(length > g.ring_radius + 2.0f)) continue;
        const bool active = (g.hovered_axis && *g.hovered_axis == i) || (g.dragged_axis && *g.dragged_axis == i);
        // Unlike a plane, an active arrow is fully opaque whatever the axis's opacity.
        const tk::Color32 colour = active ? white : at_opacity(axis_colours[i], axis.opacity * 0.6f);
        const float dx = ((*axis.end)[0] - g.centre[0]) / length, dy = ((*axis.end)[1] - g.centre[1]) / length;
        // The head takes 13 points or whatever room lies between ring and tip. With a ring of 10,
        // an end 60 out gets a shaft from 10 to 47, while an end 15 out gets a 5-point head and no
        // shaft.
        const float head = std::min(length - g.ring_radius, 13.0f);
        const auto along = [&](float t) { return tk::Vec2{g.centre[0] + dx * t, g.centre[1] + dy * t}; };
        if (length - head - g.ring_radius > 0.5f)
            painter.line_segment(along(g.ring_radius), along(length - head), {active ? 3.0f : 2.0f, colour});
        const float half = active ? 5.175f : 4.5f;
        const tk::Vec2 base = along(length - head), normal{-dy * half, dx * half};
        const std::array<tk::Vec2, 3> arrow_head{v2(*axis.end), base + normal, base - normal};
        painter.convex_polygon(arrow_head, colour, {});
    }
}

void paint_chamfer_picks(const tk::Painter& painter, const ChamferOverlay& c) {
    if (c.first_marker) painter.circle_filled(v2(*c.first_marker), 6.0f, marker_yellow);
    if (c.corner) {
        const ScreenPoint p = *c.corner;
        const tk::Color32 colour = c.highlighted[0] || c.highlighted[1] ? white : pick_orange;
        // A target within 4 points of the corner gives too unsteady a direction, so the stored
        // direction is used instead and the target gets no disc.
        const bool target_apart = c.target && distance(*c.target, p) > 4.0f;
        std::optional<std::array<float, 2>> d;
        if (target_apart) {
            const float length = distance(*c.target, p);
            d = std::array<float, 2>{((*c.target)[0] - p[0]) / length, ((*c.target)[1] - p[1]) / length};
        } else if (c.direction) {
            const float length = std::hypot((*c.direction)[0], (*c.direction)[1]);
            // A zero or non-finite direction leaves no arrow, only the dot at the corner.
            if (length > 0.0f && std::isfinite(length))
                d = std::array<float, 2>{(*c.direction)[0] / length, (*c.direction)[1] / length};
        }
        if (d) {
            const auto along = [&](float t) { return tk::Vec2{p[0] + (*d)[0] * t, p[1] + (*d)[1] * t}; };
            // The tip 40 points out; the head 12 long and 14 wide; the shaft from 6 points out to the head.
            painter.line_segment(along(6.0f), along(28.0f), {3.5f, colour});
            const tk::Vec2 n{-(*d)[1] * 7.0f, (*d)[0] * 7.0f};
            const std::array<tk::Vec2, 3> head{along(40.0f), along(28.0f) + n, along(28.0f) - n};
            painter.convex_polygon(head, colour, {});
            // The arrow has a fixed length, so this disc marks the real target: one 100 points
            // away lies 60 beyond the tip.
            if (target_apart) painter.circle_filled(v2(*c.target), 6.0f, colour);
        }
        painter.circle_filled(v2(p), 5.0f, colour);
    }
    // Drawn whether or not a corner is present.
    consecutive_lines(painter, c.preview_ring, {2.0f, preview_yellow}, true);
}

void paint_split_picks(const tk::Painter& painter, const SplitOverlay& s) {
    for (const auto& v : s.vertices)
        if (v) painter.circle_filled(v2(*v), 5.0f, white);
    // Chosen vertices come after the plain ones so that the larger blue disc covers the white one.
    for (const auto& index : s.chosen) {
        const OptionalPoint p = chosen_point(s.vertices, index);
        if (!p) continue;
        painter.circle_filled(v2(*p), 7.0f, pick_blue);
        painter.circle_stroke(v2(*p), 8.5f, {1.5f, white});
    }
}

void paint_bezier_picks(const tk::Painter& painter, const BezierOverlay& b) {
    if (b.polyline.size() >= 2) consecutive_lines(painter, b.polyline, {3.0f, edit_orange}, false);
    for (const auto& v : b.vertices)
        if (v) painter.circle_filled(v2(*v), 5.0f, white);
    for (const auto& index : b.picked)
        if (const OptionalPoint p = chosen_point(b.vertices, index)) painter.circle_filled(v2(*p), 7.0f, pick_blue);
    consecutive_lines(painter, b.curve, {2.0f, preview_yellow}, false);
    // The lines joining controls to their picked vertices wait until both controls exist, while a
    // handle below is drawn as soon as its own control does. Control i belongs to pick i.
    if (b.controls[0] && b.controls[1]) {
        for (int i = 0; i < 2; ++i)
            if (const OptionalPoint p = chosen_point(b.vertices, b.picked[i]))
                painter.line_segment(v2(*p), v2(*b.controls[i]), {1.5f, col(255, 150, 50, 200)});
    }
    for (int i = 0; i < 2; ++i) {
        if (!b.controls[i]) continue;
        const tk::Color32 colour = b.control_active[i] ? white : handle_blue;
        painter.circle_stroke(v2(*b.controls[i]), 6.0f, {2.0f, colour});
        painter.circle_filled(v2(*b.controls[i]), 3.5f, colour);
    }
}

void paint_relimit_marks(const tk::Painter& painter, const RelimitOverlay& r) {
    if (r.endpoint) painter.circle_filled(v2(*r.endpoint), 7.0f, preview_yellow);
    // The validity flag changes only the colour; the segment is drawn either way.
    if (r.side_from && r.side_to)
        painter.line_segment(v2(*r.side_from), v2(*r.side_to),
                             {2.5f, r.side_valid ? preview_yellow : tk::Color32{220, 60, 60, 255}});
}

}  // namespace vantric::ui::shell
