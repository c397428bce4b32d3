// The toolkit's plain value types: points and rectangles in interface points, 8-bit colours, strokes, corner
// radii, margins, ids and the stacking orders of areas. Nothing here depends on Dear ImGui.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace vantric::ui::toolkit {

// The identity of a panel, area or window in the toolkit's memory; derived from fixed texts so that it is the
// same in every frame and every run.
using Id = std::uint32_t;

// A stable id of a text (the hash the toolkit uses for its own window names), optionally seeded by another id.
Id make_id(std::string_view text, Id seed = 0);
// The id of a pair of texts, such as a prefix and an edge name.
Id make_id(std::string_view first, std::string_view second);

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(Vec2, Vec2) = default;
};

// An axis-aligned rectangle, y downwards. Empty when max is not beyond min on either axis.
struct Rect {
    Vec2 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    Vec2 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};

    static constexpr Rect from_min_max(Vec2 min, Vec2 max) { return {min, max}; }
    static constexpr Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
    static constexpr Rect from_center_size(Vec2 center, Vec2 size) {
        return {center - size * 0.5f, center + size * 0.5f};
    }
    static constexpr Rect nothing() { return {}; }

    constexpr float left() const { return min.x; }
    constexpr float right() const { return max.x; }
    constexpr float top() const { return min.y; }
    constexpr float bottom() const { return max.y; }
    constexpr float width() const { return max.x - min.x; }
    constexpr float height() const { return max.y - min.y; }
    constexpr Vec2 size() const { return {width(), height()}; }
    constexpr Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    // Both extents positive (not empty, not inverted, not NaN).
    constexpr bool is_positive() const { return max.x > min.x && max.y > min.y; }
    constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    constexpr Rect expand(float amount) const {
        return {{min.x - amount, min.y - amount}, {max.x + amount, max.y + amount}};
    }
    constexpr Rect shrink(float amount) const { return expand(-amount); }
    constexpr Rect intersect(const Rect& o) const {
        return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// An 8-bit sRGB colour with straight (unmultiplied) alpha, the form the toolkit draws with.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
    static constexpr Color32 gray(std::uint8_t v) { return {v, v, v, 255}; }
    static constexpr Color32 transparent() { return {0, 0, 0, 0}; }
    // Packed as the toolkit's vertices carry it: r in the lowest byte.
    constexpr std::uint32_t packed() const {
        return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) | (std::uint32_t{a} << 24);
    }
    friend constexpr bool operator==(Color32, Color32) = default;
};

struct Stroke {
    float width = 0.0f;
    Color32 color = Color32::transparent();
    constexpr bool is_visible() const { return width > 0.0f && color.a > 0; }
    friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
};

// Where an outline lies relative to the shape's edge.
enum class StrokeKind : std::uint8_t { Inside, Middle, Outside };

// Corner radii (north-west, north-east, south-west, south-east).
struct CornerRadius {
    float nw = 0.0f, ne = 0.0f, sw = 0.0f, se = 0.0f;
    static constexpr CornerRadius same(float r) { return {r, r, r, r}; }
    constexpr float max_radius() const { return std::max(std::max(nw, ne), std::max(sw, se)); }
    friend constexpr bool operator==(const CornerRadius&, const CornerRadius&) = default;
};

struct Margin {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    static constexpr Margin same(float m) { return {m, m, m, m}; }
    static constexpr Margin symmetric(float x, float y) { return {x, x, y, y}; }
    friend constexpr bool operator==(const Margin&, const Margin&) = default;
};

// The decoration of a panel or area: margins inside and outside its fill, the fill, the outline and the
// rounding. The default frame draws nothing and takes no room.
struct Frame {
    Margin inner_margin;
    Margin outer_margin;
    CornerRadius corner_radius;
    Color32 fill = Color32::transparent();
    Stroke stroke;
    friend constexpr bool operator==(const Frame&, const Frame&) = default;
};

// The three stacking orders of areas, back to front, and the tooltip order above them. Within one order the
// area used most recently lies on top.
enum class Order : std::uint8_t { Background = 0, Middle = 1, Foreground = 2, Tooltip = 3 };

// The font families the interface registers.
enum class FontFamily : std::uint8_t { Proportional, Monospace, Bold };

// A font of a family at a size in points.
struct FontId {
    FontFamily family = FontFamily::Proportional;
    float size = 12.5f;
    friend constexpr bool operator==(const FontId&, const FontId&) = default;
};

}  // namespace vantric::ui::toolkit
