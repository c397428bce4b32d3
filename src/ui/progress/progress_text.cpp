/*
 * Turns progress values into text, sizes, spans and colours with functions that keep no state,
 * reading a fraction that is not finite as 0.
 */
#include "ui/progress/progress_text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

namespace vantric::ui::progress {
namespace {

// Adds `step` to every colour channel, clamped to 0..255; alpha becomes opaque.
Rgba8 stepped(Rgba8 base, int step) {
    Rgba8 out{0, 0, 0, 255};
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::clamp(int(base[c]) + step, 0, 255));
    return out;
}

}  // namespace

std::string grouped_thousands(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: in 1234567 commas go in before the digits at index 1
        // (six left) and 4 (three left). The i > 0 test stops "123" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string progress_label_text(std::optional<ItemCounts> counts, float fraction) {
    // The fraction is not clamped here, so 1.2 reads "120%" although progress_fill_span stops at a
    // full bar.
    const double percent = std::isfinite(fraction) ? static_cast<double>(fraction) * 100.0 : 0.0;
    const std::string text = fmt::format("{}%", static_cast<long long>(std::round(percent)));
    if (!counts) return text;
    return fmt::format("{} ({} of {})", text, grouped_thousands(counts->done), grouped_thousands(counts->total));
}

ProgressBarSize progress_bar_size(float available_width, float available_height) {
    ProgressBarSize size;
    const float width = std::fmax(available_width, 0.0f);
    // A room of 1000 gives 300, 600 gives the minimum of 240, and 200 gives 200, because the outer
    // fmin keeps the bar from being wider than its room.
    size.width = std::fmin(width, std::clamp(0.3f * width, 240.0f, 520.0f));
    size.height = std::clamp(std::fmax(available_height, 0.0f) - 2.0f, 16.0f, 32.0f);
    size.drawn = size.width >= 96.0f;
    return size;
}

FillSpan progress_fill_span(float left, float right, bool indeterminate, float fraction, double time_seconds) {
    const float width = right - left;
    if (indeterminate) {
        // The phase is 0 at t = 0, 1 at t = 1 and 0 again at t = 2, so a sweep there and back
        // takes two seconds and slows at both ends. In a bar from 0 to 100 the segment's start
        // moves between 0 and 70.
        const float phase = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * time_seconds));
        const float segment = 0.3f * width;
        const float start = (right - segment) * phase + left * (1.0f - phase);
        return {start, start + segment};
    }
    const float share = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    return {left, left + width * share};
}

ProgressBarColors progress_bar_colors(Rgba8 panel, bool dark_theme) {
    ProgressBarColors colors;
    colors.track = stepped(panel, dark_theme ? -8 : -12);
    colors.inner_border = stepped(panel, dark_theme ? -16 : -24);
    colors.fill_top = stepped(panel, dark_theme ? 4 : -24);
    colors.fill_bottom = stepped(panel, dark_theme ? -2 : -30);
    colors.leading_edge = stepped(panel, dark_theme ? 14 : -42);
    colors.outer_ring = stepped(panel, 0);
    colors.stripes = {255, 255, 255, 14};
    return colors;
}

}  // namespace vantric::ui::progress
