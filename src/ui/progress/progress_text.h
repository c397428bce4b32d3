// The texts and the geometry of the progress bar at the end of the cursor toolbar: its percentage text, its
// size in the space it is given and the part of the bar that is filled. Plain functions, so that the rules can
// be checked without drawing.
//
// Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vantric::ui::progress {

struct ItemCounts {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// "43%" for 0.426; with counts "43% (1,234 of 5,000)". The percentage is rounded to the nearest whole number
// (halves away from zero); a fraction that is not a number reads as 0.
std::string progress_label_text(std::optional<ItemCounts> counts, float fraction);

// The number with "," between groups of three digits: 1234567 gives "1,234,567".
std::string grouped_thousands(std::uint64_t value);

// The bar's width and height in points for the room available; `drawn` is false when the width would be
// below 96, and then nothing is allocated at all.
struct ProgressBarSize {
    float width = 0.0f;
    float height = 0.0f;
    bool drawn = false;
};
ProgressBarSize progress_bar_size(float available_width, float available_height);

// The filled span [left, right) of a bar from `left` to `right`: from the left edge to the fraction (clamped to
// 0..1), or, while indeterminate, a segment of 30 % of the width that sweeps back and forth with the phase
// 0.5 − 0.5 cos(π t) of the time t in seconds.
struct FillSpan {
    float left = 0.0f;
    float right = 0.0f;
};
FillSpan progress_fill_span(float left, float right, bool indeterminate, float fraction, double time_seconds);

// 8-bit RGBA, not premultiplied.
using Rgba8 = std::array<std::uint8_t, 4>;

// The bar's colours derived from the panel colour: lighter steps in the dark theme, darker in the light.
struct ProgressBarColors {
    Rgba8 track;
    Rgba8 inner_border;
    Rgba8 fill_top;
    Rgba8 fill_bottom;
    Rgba8 leading_edge;
    Rgba8 outer_ring;
    Rgba8 stripes;
};
ProgressBarColors progress_bar_colors(Rgba8 panel, bool dark_theme);

}  // namespace vantric::ui::progress
