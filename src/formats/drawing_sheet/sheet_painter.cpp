/*
 * Paints the whole sheet into one RGBA image, back to front: white page, map copied in, then grid,
 * border, north arrow, scale bar, legend and title block, each able to cover what came before.
 * Shapes reduce to a coverage between 0 and 1 per pixel, which blend_sheet_pixel mixes into the
 * image; the map alone is copied straight in. Positions are paper millimetres multiplied by the
 * layout's pixels per millimetre. Texts go through one Writer that remembers its first failure,
 * and paint_drawing_sheet turns that into its own error at the end.
 */
#include "formats/drawing_sheet/sheet_painter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/numeric.h"
#include "common/utf8_text.h"

namespace vantric::formats::drawing_sheet {

namespace plot = model::plot;
using plot::SheetRect;

namespace {

// The pixel range [first, end) of [lo, hi) clipped to [0, size).
struct Span {
    // The default is an empty range, so a loop over it does nothing.
    std::int64_t first = 0, end = 0;
};
// The callers floor lo and ceil hi first, so the casts below lose no part of an edge pixel.
Span clipped(double lo, double hi, std::uint32_t size) {
    const double a = std::clamp(lo, 0.0, static_cast<double>(size));
    const double b = std::clamp(hi, 0.0, static_cast<double>(size));
    // Written as a negation so that a NaN bound also gives the empty range; a plain a >= b would
    // let it through to the casts.
    if (!(a < b)) return {0, 0};
    return {static_cast<std::int64_t>(a), static_cast<std::int64_t>(b)};
}

// The box of an item: white, with four black bands `t` thick inside its edges.
void boxed(SheetImage& image, const SheetRect& r, double t, Rgb fill = sheet_white) {
    // The fill goes first, because it covers the whole rectangle and would otherwise hide the
    // bands.
    fill_sheet_rect(image, r, fill);
    fill_sheet_rect(image, {r.x, r.y, r.width, t}, sheet_black);
    fill_sheet_rect(image, {r.x, r.y + r.height - t, r.width, t}, sheet_black);
    fill_sheet_rect(image, {r.x, r.y, t, r.height}, sheet_black);
    fill_sheet_rect(image, {r.x + r.width - t, r.y, t, r.height}, sheet_black);
}

// The bands alone, with the interior left as it is: this is what lets the border go over the
// finished map and the outlines over filled swatches and segments.
void bands(SheetImage& image, const SheetRect& r, double t) {
    fill_sheet_rect(image, {r.x, r.y, r.width, t}, sheet_black);
    fill_sheet_rect(image, {r.x, r.y + r.height - t, r.width, t}, sheet_black);
    fill_sheet_rect(image, {r.x, r.y, t, r.height}, sheet_black);
    fill_sheet_rect(image, {r.x + r.width - t, r.y, t, r.height}, sheet_black);
}

// The height of one text line, by the same rule as shape_sheet_text: the size is raised to at
// least 1 and multiplied by 1.25. Size 24 gives 30. If the two differed, labels would drift from
// the rows and ticks they are placed against.
double line_box(double size) { return 1.25 * std::max(size, 1.0); }

// Texts are drawn through one writer that keeps the first failure, so a missing text is never silent.
struct Writer {
    SheetTextContext& context;
    SheetImage& image;
    Status status{};
    void operator()(std::string_view text, TextAlign align, Rgb colour, double x, double y, double size) {
        // After a failure the later texts are skipped, so the first error is the one reported; the
        // shapes around them are still painted.
        if (!status) return;
        status = draw_sheet_text(context, image, text, align, colour, x, y, size);
    }
};

// Each edge function is a cross product whose sign tells the side of the edge the point lies on.
// Accepting all non-negative or all non-positive makes the corner order irrelevant, and a point
// exactly on an edge counts as inside. The array holds x, y pairs.
bool inside_triangle(double px, double py, const double (&t)[6]) {
    auto edge = [&](int a, int b) {
        return (t[2 * b] - t[2 * a]) * (py - t[2 * a + 1]) - (t[2 * b + 1] - t[2 * a + 1]) * (px - t[2 * a]);
    };
    const double e0 = edge(0, 1), e1 = edge(1, 2), e2 = edge(2, 0);
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// Coverage comes from four sample points per pixel, so it moves in quarters: a pixel with three
// samples inside is blended at 0.75.
void fill_triangle(SheetImage& image, const double (&t)[6], Rgb colour) {
    const double lo_x = std::min({t[0], t[2], t[4]}), hi_x = std::max({t[0], t[2], t[4]});
    const double lo_y = std::min({t[1], t[3], t[5]}), hi_y = std::max({t[1], t[3], t[5]});
    const Span cols = clipped(std::floor(lo_x), std::ceil(hi_x) + 1, image.width);
    const Span rows = clipped(std::floor(lo_y), std::ceil(hi_y) + 1, image.height);
    static constexpr double offsets[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
    for (std::int64_t row = rows.first; row < rows.end; ++row)
        for (std::int64_t col = cols.first; col < cols.end; ++col) {
            int inside = 0;
            for (const auto& o : offsets) inside += inside_triangle(col + o[0], row + o[1], t) ? 1 : 0;
            if (inside > 0) blend_sheet_pixel(image, col, row, colour, inside / 4.0);
        }
}

// Coordinates within a millionth of a whole number get no decimals, which absorbs the rounding of
// index times interval; others get two. 2500 prints without decimals, 2512.5 with two.
std::string grid_label(double coordinate) {
    const bool whole = std::fabs(coordinate - std::round(coordinate)) < 0.000001;
    return plot::format_number_with_thousands(coordinate, whole ? 0 : 2);
}

// The byte length of the first `characters` UTF-8 characters of `text`.
std::size_t prefix_bytes(std::string_view text, std::size_t characters) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < characters && i < text.size(); ++n) {
        const auto decoded = decode_utf8(text, i);
        // A byte that does not decode counts as one character of one byte, so the walk goes on
        // through bad text and a valid character is not split.
        i += decoded ? decoded->length : 1;
    }
    return i;
}

// Counts by the same rule as prefix_bytes; the two must agree, or the search in
// prepare_legend_labels would cut at the wrong place.
std::size_t character_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) {
        const auto decoded = decode_utf8(text, i);
        i += decoded ? decoded->length : 1;
    }
    return n;
}

}  // namespace

std::uint32_t map_pixel_width(const plot::SheetLayout& l) {
    // paint_drawing_sheet takes this as the row length of map_pixels, so the map must be rendered
    // at exactly this width or its rows shear. The minimum of 1 also keeps the division by the
    // row's bytes there from being by zero.
    return std::max<std::uint32_t>(1, saturating_cast<std::uint32_t>(std::round(l.map_width)));
}
std::uint32_t map_pixel_height(const plot::SheetLayout& l) {
    return std::max<std::uint32_t>(1, saturating_cast<std::uint32_t>(std::round(l.map_height)));
}

void blend_sheet_pixel(SheetImage& image, std::int64_t column, std::int64_t row, Rgb colour, double a) {
    // The negated test turns away a NaN coverage as well. Callers may pass positions off the
    // sheet; they are dropped here, before an index is formed.
    if (!(a > 0) || column < 0 || row < 0 || column >= image.width || row >= image.height) return;
    a = std::min(a, 1.0);
    std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(row) * image.width + column) * 4;
    for (int c = 0; c < 3; ++c) {
        // Black at coverage 0.25 over white gives 255 + (0 - 255) × 0.25 = 191.25, stored as 191.
        const double v = p[c] + (colour[c] - static_cast<double>(p[c])) * a;
        p[c] = static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
    }
    p[3] = 255;
}

void draw_sheet_line(SheetImage& image, Rgb colour, double x0, double y0, double x1, double y1, double width) {
    const double h = std::max(width, 0.5) / 2;
    // The margin of h + 1 exceeds the h + 0.5 at which coverage reaches zero, so the box cuts off
    // no soft edge.
    const Span cols = clipped(std::floor(std::min(x0, x1) - h - 1), std::ceil(std::max(x0, x1) + h + 1), image.width);
    const Span rows = clipped(std::floor(std::min(y0, y1) - h - 1), std::ceil(std::max(y0, y1) + h + 1), image.height);
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    // Ends that practically coincide are drawn as a dot, since the projection below would divide
    // by a length of almost zero.
    const bool point = length2 <= 0x1p-52;
    for (std::int64_t row = rows.first; row < rows.end; ++row)
        for (std::int64_t col = cols.first; col < cols.end; ++col) {
            const double px = col + 0.5, py = row + 0.5;
            // The projection onto the line, held to 0..1 so that pixels beyond an end measure to
            // that end.
            const double t = point ? 0.0 : std::clamp(((px - x0) * dx + (py - y0) * dy) / length2, 0.0, 1.0);
            const double d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
            const double a = std::clamp(h + 0.5 - d, 0.0, 1.0);
            if (a > 0) blend_sheet_pixel(image, col, row, colour, a);
        }
}

// Coverage is the overlap in x times the overlap in y. A rectangle from x 2.25 to 3.75 covers
// columns 2 and 3 by 0.75 each. A zero or negative width or height paints nothing.
void fill_sheet_rect(SheetImage& image, const SheetRect& r, Rgb colour) {
    const double x1 = r.x + r.width, y1 = r.y + r.height;
    const Span cols = clipped(std::floor(r.x), std::ceil(x1), image.width);
    const Span rows = clipped(std::floor(r.y), std::ceil(y1), image.height);
    for (std::int64_t row = rows.first; row < rows.end; ++row) {
        const double cover_y = std::min(y1, row + 1.0) - std::max(r.y, static_cast<double>(row));
        if (!(cover_y > 0)) continue;
        for (std::int64_t col = cols.first; col < cols.end; ++col) {
            const double cover_x = std::min(x1, col + 1.0) - std::max(r.x, static_cast<double>(col));
            if (cover_x > 0) blend_sheet_pixel(image, col, row, colour, std::min(cover_x * cover_y, 1.0));
        }
    }
}

// The result has one label per entry in the same order; the legend step relies on that when it
// pairs labels with colours by index.
Result<std::vector<std::string>> prepare_legend_labels(SheetTextContext& context, const plot::SheetLayout& l,
                                                       const std::vector<plot::LegendEntry>& entries) {
    const double u = l.pixels_per_mm;
    // At 10 pixels per millimetre a frame 3000 wide allows 750 - 125 = 625 pixels; a narrow frame
    // still allows 20 mm, here 200.
    const double widest = std::max(l.map_width / 4 - 12.5 * u, 20 * u);
    std::vector<std::string> labels;
    labels.reserve(entries.size());
    for (const auto& entry : entries) {
        if (VANTRIC_TRY(measure_sheet_text(context, entry.name, 3 * u)) <= widest) {
            labels.push_back(entry.name);
            continue;
        }
        // Bisects over the number of characters kept. Prefixes of low characters have fitted, or
        // low is still 0; the full name has failed, so high starts one below its length. This
        // relies on a longer prefix not measuring narrower.
        std::size_t low = 0, high = character_count(entry.name);
        high = high > 0 ? high - 1 : 0;
        while (low < high) {
            // Rounded up so that each step shrinks the range: with low 3 and high 4 the candidate
            // is 4, while rounding down would try 3 again and never end.
            const std::size_t candidate = (low + high + 1) / 2;
            const std::string text = entry.name.substr(0, prefix_bytes(entry.name, candidate)) + "…";
            if (VANTRIC_TRY(measure_sheet_text(context, text, 3 * u)) <= widest)
                low = candidate;
            else
                high = candidate - 1;
        }
        // When no prefix fits, low is 0 and the label is the ellipsis alone.
        labels.push_back(entry.name.substr(0, prefix_bytes(entry.name, low)) + "…");
    }
    return labels;
}

Result<SheetImage> paint_drawing_sheet(SheetTextContext& context, const DrawingExportRequest& request) {
    const plot::SheetLayout& l = request.layout;
    const plot::PlotSettings& s = request.settings;
    const double u = l.pixels_per_mm, g = l.metres_per_pixel;

    // 1. The page.
    SheetImage image;
    // A layout with a zero side still yields an image of at least one pixel.
    image.width = std::max<std::uint32_t>(1, l.width_px);
    image.height = std::max<std::uint32_t>(1, l.height_px);
    // One fill value makes the page both white and opaque.
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 4, 255);
    Writer text{context, image};

    // 2. The map.
    {
        const std::uint32_t mw = map_pixel_width(l), mh = map_pixel_height(l);
        const auto left = static_cast<std::int64_t>(std::round(l.map_left));
        const auto top = static_cast<std::int64_t>(std::round(l.map_top));
        // Counts the whole rows the buffer really holds. With fewer than the frame needs, the
        // remaining rows stay white and nothing is read past the end.
        const std::size_t rows_present = request.map_pixels.size() / (static_cast<std::size_t>(mw) * 4);
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::min<std::size_t>(mh, rows_present)); ++i) {
            const std::int64_t row = top + i;
            if (row < 0 || row >= image.height) continue;
            // first and end are columns of the map, not of the sheet. With left at -3, map column
            // 3 lands on sheet column 0.
            const std::int64_t first = std::max<std::int64_t>(0, -left);
            const std::int64_t end = std::min<std::int64_t>(mw, static_cast<std::int64_t>(image.width) - left);
            if (first >= end) continue;
            const std::uint8_t* src = request.map_pixels.data() + (static_cast<std::size_t>(i) * mw + first) * 4;
            std::uint8_t* dst = image.pixels.data() + (static_cast<std::size_t>(row) * image.width + left + first) * 4;
            for (std::int64_t j = first; j < end; ++j, src += 4, dst += 4) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                // The map is copied without blending and its own alpha ignored, so a transparent
                // map pixel shows its plain colour.
                dst[3] = 255;
            }
        }
    }

    // 3–4. The legend's labels and the furniture.
    const auto labels = VANTRIC_TRY(prepare_legend_labels(context, l, s.legend_entries));
    double widest_text = VANTRIC_TRY(measure_sheet_text(context, "Legend", 3.4 * u));
    for (const auto& label : labels) widest_text = std::max(widest_text, VANTRIC_TRY(measure_sheet_text(context, label, 3 * u)));
    const plot::SheetFurniture furniture = plot::layout_sheet_furniture(s, l, s.legend_entries.size(), widest_text);

    // 5. The coordinate grid.
    if (furniture.grid_interval) {
        const double interval = *furniture.grid_interval;
        const double xm = l.map_width * g, ym = l.map_height * g;
        // Above 400 lines in both directions together the whole grid is left out. A frame of 1000
        // by 700 m at 100 m counts 10 + 7 = 17. An interval of zero gives an infinite count and is
        // left out too.
        if (!(xm / interval + ym / interval > 400)) {
            const double lw = std::max(0.15 * u, 0.75), size = 2.4 * u, tick = 2 * u, lh = line_box(size);
            // The view gives the centre of the frame, so half its ground size lies on each side.
            const double xmin = request.map_view.centre_easting - xm / 2, xmax = request.map_view.centre_easting + xm / 2;
            // Each line from its own index: adding the interval over and over drifts off the frame's edge.
            for (double k = std::ceil(xmin / interval);; k += 1) {
                // With xmin 1234 and an interval of 100, k starts at 13 and the first line stands
                // at 1300.
                const double e = k * interval;
                if (!(e <= xmax)) break;
                const double x = l.map_left + (e - xmin) / g;
                draw_sheet_line(image, sheet_grey, x, l.map_top, x, l.map_top + l.map_height, lw);
                draw_sheet_line(image, sheet_black, x, l.map_top - tick, x, l.map_top, 2 * lw);
                // The label's line box ends where the tick begins, so it has to be raised by both
                // heights.
                text(grid_label(e), TextAlign::Centre, sheet_black, x, l.map_top - tick - lh, size);
            }
            const double ymin = request.map_view.centre_northing - ym / 2, ymax = request.map_view.centre_northing + ym / 2;
            for (double k = std::ceil(ymin / interval);; k += 1) {
                const double n = k * interval;
                if (!(n <= ymax)) break;
                // Northings grow upwards and rows downwards, so the offset is taken from the
                // frame's bottom edge.
                const double y = l.map_top + l.map_height - (n - ymin) / g;
                draw_sheet_line(image, sheet_grey, l.map_left, y, l.map_left + l.map_width, y, lw);
                draw_sheet_line(image, sheet_black, l.map_left - tick, y, l.map_left, y, 2 * lw);
                const std::string label = grid_label(n);
                const double width = VANTRIC_TRY(measure_sheet_text(context, label, size));
                // A northing label ends 3 mm left of the frame if the margin holds it; otherwise
                // it starts 2 mm inside the frame instead of running off the page. With map_left
                // 200 and 10 pixels per millimetre, 170 pixels is the widest that stays outside.
                if (width <= l.map_left - 3 * u)
                    text(label, TextAlign::Right, sheet_black, l.map_left - 3 * u, y - lh / 2, size);
                else
                    text(label, TextAlign::Left, sheet_black, l.map_left + 2 * u, y - lh / 2, size);
            }
        }
    }

    // 6. The border.
    if (s.border) bands(image, {l.map_left, l.map_top, l.map_width, l.map_height}, std::max(0.4 * u, 1.0));

    // 7. The north arrow: the left half filled, the right half outlined.
    if (furniture.north_arrow) {
        const SheetRect& r = *furniture.north_arrow;
        const double t = std::max(0.3 * u, 1.0);
        boxed(image, r, t);
        // The arrow stands 18 mm high and 8 mm wide around cx, with the N below its base.
        const double cx = r.x + 10 * u, tip_y = r.y + 3 * u, base = r.y + 21 * u, half = 4 * u;
        fill_triangle(image, {cx, tip_y, cx - half, base, cx, base}, sheet_black);
        // Two strokes close the right half; its third side is the straight edge of the filled
        // half.
        draw_sheet_line(image, sheet_black, cx, tip_y, cx + half, base, t);
        draw_sheet_line(image, sheet_black, cx + half, base, cx, base, t);
        text("N", TextAlign::Centre, sheet_black, cx, base + 1 * u, 4 * u);
    }

    // 8. The scale bar.
    if (furniture.scale_bar) {
        const SheetRect& r = *furniture.scale_bar;
        const double length = plot::scale_bar_length(plot::scale_bar_allowance(l));
        // Ground metres to pixels: 100 m at 0.1 m per pixel is a bar of 1000, so each quarter is
        // 250. A bar of no length leaves out its box and texts as well.
        const double bar = length / g;
        if (bar > 0) {
            boxed(image, r, std::max(0.3 * u, 1.0));
            const double x0 = r.x + 3 * u, label = 2.8 * u, yt = r.y + 3 * u + line_box(label), q = bar / 4;
            for (int k = 0; k < 4; ++k) {
                const SheetRect segment{x0 + k * q, yt, q, 2.5 * u};
                fill_sheet_rect(image, segment, k % 2 == 0 ? sheet_black : sheet_white);
                // The outline is what makes the white quarters visible on the white box.
                bands(image, segment, std::max(0.2 * u, 0.75));
            }
            // Hides the legend's labels inside this block only; step 9 reads the outer ones.
            const auto labels = plot::scale_bar_labels(length);
            // Four quarters have five boundaries, hence the inclusive limit.
            for (int k = 0; k <= 4; ++k)
                text(labels[k], TextAlign::Centre, sheet_black, x0 + k * q, r.y + 0.75 * u, label);
            text("metres    Scale 1:" + plot::format_number_with_thousands(s.scale_denominator, 0), TextAlign::Left,
                 sheet_black, x0, yt + 2.5 * u + 0.5 * u, label);
        }
    }

    // 9. The legend.
    if (furniture.legend) {
        const SheetRect& r = *furniture.legend;
        boxed(image, r, std::max(0.3 * u, 1.0));
        text("Legend", TextAlign::Left, sheet_black, r.x + 3 * u, r.y + 3 * u, 3.4 * u);
        for (std::size_t k = 0; k < s.legend_entries.size(); ++k) {
            const double row = r.y + 3 * u + line_box(3.4 * u) + 4 * u * static_cast<double>(k);
            const auto& c = s.legend_entries[k].colour;
            auto channel = [](float v) {
                // NaN is replaced before the clamp, which would pass it on to a cast with no
                // defined result. A channel of 0.5 becomes 127.5 and is stored as 128.
                return static_cast<std::uint8_t>(std::round(std::clamp(std::isnan(v) ? 0.0 : double(v), 0.0, 1.0) * 255));
            };
            const SheetRect swatch{r.x + 3 * u, row + 0.25 * u, 3.5 * u, 3.5 * u};
            fill_sheet_rect(image, swatch, {channel(c[0]), channel(c[1]), channel(c[2])});
            bands(image, swatch, std::max(0.2 * u, 0.75));
            // Centres the text's line box in its 4 mm row: a 3 mm text has a box of 3.75 mm and so
            // starts 0.125 mm down.
            text(labels[k], TextAlign::Left, sheet_black, r.x + 9.5 * u, row + (4 * u - line_box(3 * u)) / 2, 3 * u);
        }
    }

    // 10. The title block.
    if (furniture.title_block && s.title_block) {
        const SheetRect& r = *furniture.title_block;
        const plot::TitleBlockText& t = *s.title_block;
        const double band = std::max(0.4 * u, 1.0);
        boxed(image, r, band);
        // A running top edge. An empty subtitle does not advance it, so the project moves up into
        // its place.
        double line = r.y + 2.5 * u;
        text(t.title, TextAlign::Left, sheet_black, r.x + 2.5 * u, line, 5 * u);
        line += line_box(5 * u);
        if (!t.subtitle.empty()) {
            text(t.subtitle, TextAlign::Left, sheet_black, r.x + 2.5 * u, line, 3.2 * u);
            line += line_box(3.2 * u);
        }
        if (!t.project.empty()) text(t.project, TextAlign::Left, sheet_black, r.x + 2.5 * u, line, 3.2 * u);
        // Measured up from the bottom of the 42 mm block: the two text lines and 2.5 mm of space
        // take 2.75 + 3.5 + 2.5 = 8.75 mm, which puts the divider 33.25 mm down.
        const double yd = r.y + 42 * u - (line_box(2.2 * u) + line_box(2.8 * u) + 2.5 * u);
        draw_sheet_line(image, sheet_black, r.x, yd, r.x + 95 * u, yd, band);
        const std::pair<const char*, std::string> cells[] = {
            {"SCALE", "1:" + plot::format_number_with_thousands(s.scale_denominator, 0)},
            {"DRAWN BY", t.drawn_by},
            {"DATE", t.date},
            {"DRAWING No.", t.drawing_number},
            {"REV", t.revision}};
        for (int k = 0; k < 5; ++k) {
            // Five cells of 19 mm fill the 95 mm width. The first needs no divider, since the
            // box's own edge stands there.
            const double ck = r.x + 19 * u * k;
            if (k > 0) draw_sheet_line(image, sheet_black, ck, yd, ck, r.y + 42 * u, 0.6 * band);
            text(cells[k].first, TextAlign::Left, sheet_grey, ck + 1.5 * u, yd + 0.75 * u, 2.2 * u);
            text(cells[k].second, TextAlign::Left, sheet_black, ck + 1.5 * u, yd + 0.75 * u + line_box(2.2 * u), 2.8 * u);
        }
    }
    // The only place where a failed drawn text surfaces; without it a sheet with missing texts
    // would be returned as a success.
    if (!text.status) return std::unexpected(text.status.error().context("Could not draw the sheet's text"));
    return image;
}

}  // namespace vantric::formats::drawing_sheet
