/*
 * Derives plot settings from the dialog's state, then the sheet's pixel geometry, then the places
 * of the furniture on it. Paper size and clamped resolution fix the pixels per millimetre, the
 * scale adds the metres per pixel, and layout_sheet_furniture needs both from a successful
 * compute_plot_sheet_layout. Grid intervals and scale bars are rounded to conventional steps, and
 * their labels go through the thousands formatter.
 */
#include "model/plot/drawing_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "common/numeric.h"

namespace vantric::model::plot {

// Millimetres, long side first whatever the orientation. A value outside the enumerators falls
// through to A3, here and in paper_label.
PaperSides paper_sides(PaperSize paper) {
    switch (paper) {
        case PaperSize::A4: return {297, 210};
        case PaperSize::A3: return {420, 297};
        case PaperSize::A2: return {594, 420};
        case PaperSize::A1: return {841, 594};
        case PaperSize::A0: return {1189, 841};
        case PaperSize::Letter: return {279.4, 215.9};
        case PaperSize::Tabloid: return {431.8, 279.4};
        case PaperSize::AnsiD: return {863.6, 558.8};
    }
    return {420, 297};
}

std::string_view paper_label(PaperSize paper) {
    switch (paper) {
        case PaperSize::A4: return "A4";
        case PaperSize::A3: return "A3";
        case PaperSize::A2: return "A2";
        case PaperSize::A1: return "A1";
        case PaperSize::A0: return "A0";
        case PaperSize::Letter: return "Letter";
        case PaperSize::Tabloid: return "Tabloid";
        case PaperSize::AnsiD: return "ANSI D";
    }
    return "A3";
}

std::uint32_t highest_dpi(PaperSize paper) {
    // 12000 pixels along the long side: 12000 × 25.4 mm per inch.
    return std::max<std::uint32_t>(72, static_cast<std::uint32_t>(std::floor(304800.0 / paper_sides(paper).long_mm)));
}

// The framing choice and the entered coordinates are not carried over. An automatic grid interval
// stays unset, which makes layout_sheet_furniture choose one.
PlotSettings plot_settings_from_dialog(const DrawingDialogState& s, std::vector<LegendEntry> legend) {
    PlotSettings p;
    if (!s.automatic_grid_interval) p.grid_interval = s.grid_interval;
    if (s.legend) p.legend_entries = std::move(legend);
    // Filled by position, so the order must follow the members of TitleBlockText, where the date
    // comes last, unlike in the dialog's state.
    if (s.title_block)
        p.title_block = TitleBlockText{s.title,    s.subtitle,       s.project, s.drawn_by,
                                       s.drawing_number, s.revision, s.date};
    p.margin_mm = s.margin_mm;
    p.scale_denominator = s.scale_denominator;
    p.dpi = s.dpi;
    p.orientation = s.orientation;
    p.border = s.border;
    p.coordinate_grid = s.coordinate_grid;
    p.scale_bar = s.scale_bar;
    p.north_arrow = s.north_arrow;
    p.paper = s.paper;
    return p;
}

std::uint32_t effective_dpi(const PlotSettings& s) {
    return s.dpi < 50 ? 50 : std::min(s.dpi, highest_dpi(s.paper));
}

Result<SheetLayout> compute_plot_sheet_layout(const PlotSettings& s) {
    const PaperSides sides = paper_sides(s.paper);
    const bool landscape = s.orientation == SheetOrientation::Landscape;
    const double w = landscape ? sides.long_mm : sides.short_mm;
    const double h = landscape ? sides.short_mm : sides.long_mm;
    SheetLayout out;
    out.pixels_per_mm = effective_dpi(s) / 25.4;
    auto pixels = [](double v) { return std::max<std::uint32_t>(1, saturating_cast<std::uint32_t>(std::round(v))); };
    out.width_px = pixels(w * out.pixels_per_mm);
    out.height_px = pixels(h * out.pixels_per_mm);
    // A NaN margin counts as none.
    const double margin = std::min(std::fmax(s.margin_mm, 0.0), 0.4 * std::min(w, h));
    out.map_width = (w - 2 * margin) * out.pixels_per_mm;
    out.map_height = (h - 2 * margin) * out.pixels_per_mm;
    // Written as negated comparisons so that NaN fails as well.
    if (!(out.map_width >= 1.0) || !(out.map_height >= 1.0)) return fail("The margins leave no room for the map");
    if (!std::isfinite(s.scale_denominator) || !(s.scale_denominator > 0))
        return fail("The plot scale must be a positive number");
    out.map_left = out.map_top = margin * out.pixels_per_mm;
    // One paper millimetre covers N millimetres of ground, or N / 1000 metres. At 1:1000 and 300
    // dpi a pixel is about 0.085 m.
    out.metres_per_pixel = s.scale_denominator / 1000.0 / out.pixels_per_mm;
    return out;
}

// Splits q into a power of ten and a factor from 1 to 10, then takes the next step up: 75 becomes
// 100 and 25 stays 25. The slack of 1e-9 stops rounding noise, such as a hair over 50, from
// jumping to the next step.
double conventional_value_at_least(double q) {
    if (!std::isfinite(q) || !(q > 0)) return 1.0;
    const double p = std::pow(10.0, std::floor(std::log10(q)));
    const double r = q / p;
    if (r <= 1.000000001) return p;
    if (r <= 2.000000001) return 2 * p;
    if (r <= 2.500000001) return 2.5 * p;
    if (r <= 5.000000001) return 5 * p;
    return 10 * p;
}

// Rounds down, so the slack sits below each step: an allowance a hair under 50 still gives 50,
// while 80 gives 50 and 30 gives 20.
double scale_bar_length(double e) {
    if (!std::isfinite(e) || !(e > 0)) return 1.0;
    const double p = std::pow(10.0, std::floor(std::log10(e)));
    const double r = e / p;
    if (r >= 4.999999999) return 5 * p;
    if (r >= 1.999999999) return 2 * p;
    return p;
}

double scale_bar_allowance(const SheetLayout& l) {
    return std::min(l.map_width / 4.0, 80.0 * l.pixels_per_mm) * l.metres_per_pixel;
}

std::array<std::string, 5> scale_bar_labels(double length) {
    std::array<std::string, 5> labels;
    for (int k = 0; k <= 4; ++k) {
        // Six decimals hold every quarter of a conventional bar; the zeros after the last digit that counts go.
        std::string text = format_number_with_thousands(k * length / 4, 6);
        // Zeros may be stripped only behind a decimal point; the "-" of a length that is not
        // finite has none and passes unchanged.
        if (text.find('.') != std::string::npos) {
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.') text.pop_back();
        }
        labels[k] = std::move(text);
    }
    return labels;
}

// Constants are paper millimetres, turned into pixels by u; widest_legend_text is already in
// pixels and must not be scaled. The title block sits flush in the bottom-right corner of the map
// frame, while the other items are inset from its edges.
SheetFurniture layout_sheet_furniture(const PlotSettings& s, const SheetLayout& l, std::size_t legend_rows,
                                      double widest_legend_text) {
    const double x = l.map_left, y = l.map_top, wm = l.map_width, hm = l.map_height, u = l.pixels_per_mm;
    const double g = l.metres_per_pixel;
    SheetFurniture f;
    if (s.title_block) f.title_block = SheetRect{x + wm - 95 * u, y + hm - 42 * u, 95 * u, 42 * u};
    if (legend_rows > 0 && !s.legend_entries.empty())
        f.legend = SheetRect{x + 8 * u, y + 8 * u, widest_legend_text + 12.5 * u,
                             (10.25 + 4.0 * static_cast<double>(legend_rows)) * u};
    if (s.scale_bar) {
        // On A3 at 1:1000 with 12 mm margins, a quarter of the frame is 99 mm, so the 80 mm cap
        // applies: 80 m of allowance gives a 50 m bar. Dividing by g turns metres into pixels.
        const double length = scale_bar_length(scale_bar_allowance(l));
        f.scale_bar = SheetRect{x + 8 * u, y + hm - 8 * u - 15.5 * u, length / g + 6 * u, 15.5 * u};
    }
    if (s.north_arrow) f.north_arrow = SheetRect{x + wm - 26 * u, y + 5 * u, 20 * u, 30 * u};
    if (s.coordinate_grid) {
        // An entered interval that is not finite and positive falls back to the automatic one, the
        // conventional step covering at least 50 mm of paper.
        if (s.grid_interval && std::isfinite(*s.grid_interval) && *s.grid_interval > 0)
            f.grid_interval = *s.grid_interval;
        else
            f.grid_interval = conventional_value_at_least(50 * u * g);
    }
    return f;
}

std::string format_number_with_thousands(double value, std::uint16_t decimals) {
    if (!std::isfinite(value)) return "-";
    // Shortest-exact fixed formatting: the decimal nearest the binary value, exact ties to the even digit.
    std::string text(std::size_t(330) + decimals, '\0');
    const auto done = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    text.resize(static_cast<std::size_t>(done.ptr - text.data()));
    const bool negative = !text.empty() && text.front() == '-';
    // The sign comes off before grouping, or -123 would count as four characters and read "-,123".
    if (negative) text.erase(0, 1);
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: 1234567 gets one before the
        // 2 and one before the 5.
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    return (negative ? "-" : "") + grouped + fraction;
}

}  // namespace vantric::model::plot
