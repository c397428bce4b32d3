/*
 * Tests the sheet painter by looking at the pixels it leaves. Shape and text primitives are drawn
 * on small white images, while whole sheets go from a dialog state through sheet_of, which builds
 * settings, layout and a request with a flat-coloured map, to the fixture's paint. The tests then
 * work out expected positions from that same layout, in millimetres times pixels_per_mm, and
 * sample single pixels or search a window with ink_box. The fixture's text context serves both
 * painting and measuring, so expected label widths come from the same fonts as the drawn ones.
 */
#include "formats/drawing_sheet/sheet_painter.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

namespace vantric::formats::drawing_sheet {
namespace {

namespace plot = model::plot;

// White and opaque, four bytes per pixel. The size is computed in size_t so that w * h * 4 cannot
// overflow 32 bits.
SheetImage blank(std::uint32_t w, std::uint32_t h) { return {std::vector<std::uint8_t>(std::size_t(w) * h * 4, 255), w, h}; }

// Rows are packed without padding and there is no bounds check: x and y must lie inside the image,
// since a negative value would wrap to a huge offset.
const std::uint8_t* at(const SheetImage& image, std::int64_t x, std::int64_t y) {
    return image.pixels.data() + (std::size_t(y) * image.width + std::size_t(x)) * 4;
}

// Only red is tested. The map's red of 200 and a legend swatch's 204 therefore do not count as
// ink, nor does a white pixel half covered by black, which reads exactly 128.
bool dark(const SheetImage& image, std::int64_t x, std::int64_t y) { return at(image, x, y)[0] < 128; }

// The bounding box of the dark pixels in [x0, x1) × [y0, y1), or nothing.
std::optional<plot::SheetRect> ink_box(const SheetImage& image, double x0, double y0, double x1, double y1) {
    // hi_x stays at -1 until a dark pixel is found, which is how an empty window is recognised
    // below.
    std::int64_t lo_x = INT64_MAX, lo_y = INT64_MAX, hi_x = -1, hi_y = -1;
    // Bounds are clamped to the image and then truncated, so a window from 3.7 to 10.6 scans rows
    // 3 to 9.
    for (auto y = std::int64_t(std::max(0.0, y0)); y < std::int64_t(std::min<double>(image.height, y1)); ++y)
        for (auto x = std::int64_t(std::max(0.0, x0)); x < std::int64_t(std::min<double>(image.width, x1)); ++x)
            if (dark(image, x, y)) {
                lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
                lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
            }
    if (hi_x < 0) return std::nullopt;
    // lo and hi are both inclusive pixel indices, hence the + 1: a single dark pixel gives a box
    // of width and height 1.
    return plot::SheetRect{double(lo_x), double(lo_y), double(hi_x - lo_x + 1), double(hi_y - lo_y + 1)};
}

TEST(SheetPrimitives, CoverageBlendsAndRoundsHalfAway) {
    SheetImage image = blank(4, 4);
    // Half of pixel (0, 0) under black: 127.5 rounds to 128.
    fill_sheet_rect(image, {0.5, 0, 1.5, 1}, sheet_black);
    // The rectangle is x, y, width, height, so it runs from x = 0.5 to 2: pixel 0 is half covered,
    // pixel 1 fully and pixel 2 not at all.
    EXPECT_EQ(at(image, 0, 0)[0], 128);
    EXPECT_EQ(at(image, 1, 0)[0], 0);
    EXPECT_EQ(at(image, 2, 0)[0], 255);
    EXPECT_EQ(at(image, 0, 0)[3], 255);
    // A rectangle off the image and one of no area change nothing.
    fill_sheet_rect(image, {-10, -10, 5, 5}, sheet_black);
    fill_sheet_rect(image, {2, 2, 0, 3}, sheet_black);
    EXPECT_EQ(at(image, 2, 2)[0], 255);

    // A one-pixel line through the centres of row 2 covers that row fully and its neighbours not at all.
    SheetImage line = blank(8, 5);
    // Width 1 around y = 2.5 spans exactly 2.0 to 3.0. At y = 2 the same line would be shared
    // between rows 1 and 2 and neither would turn black.
    draw_sheet_line(line, sheet_black, 0, 2.5, 8, 2.5, 1.0);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(at(line, x, 2)[0], 0) << x;
        EXPECT_EQ(at(line, x, 1)[0], 255) << x;
        EXPECT_EQ(at(line, x, 3)[0], 255) << x;
    }
    // A segment of no length draws a dot; colour reaches red, green and blue separately.
    SheetImage dot = blank(5, 5);
    draw_sheet_line(dot, {255, 0, 0}, 2.5, 2.5, 2.5, 2.5, 2.0);
    // Red is 255 on white paper and under the red dot alike, so it is green dropping to 0 that
    // proves the dot was drawn.
    EXPECT_EQ(at(dot, 2, 2)[0], 255);
    EXPECT_EQ(at(dot, 2, 2)[1], 0);
    EXPECT_EQ(at(dot, 0, 0)[1], 255);
}

// Settings and layout are held twice. Painting reads only the request, so a test that alters an
// input after sheet_of has to alter it in the request.
struct Sheet {
    plot::PlotSettings settings;
    plot::SheetLayout layout;
    DrawingExportRequest request;
};

// The state must be one that yields a layout, because the result is dereferenced unchecked. The
// centre is the ground easting and northing at the middle of the map frame.
Sheet sheet_of(plot::DrawingDialogState state, std::vector<plot::LegendEntry> legend = {},
               std::array<double, 2> centre = {5000, 2000}) {
    Sheet s;
    s.settings = plot::plot_settings_from_dialog(state, std::move(legend));
    s.layout = *plot::compute_plot_sheet_layout(s.settings);
    s.request.settings = s.settings;
    s.request.layout = s.layout;
    // The view takes its scale from the layout, so one map pixel covers the same ground as one
    // sheet pixel and the tests can convert between the two.
    s.request.map_view = {centre[0], centre[1], s.layout.metres_per_pixel};
    const std::size_t n = std::size_t(map_pixel_width(s.layout)) * map_pixel_height(s.layout);
    s.request.map_pixels.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        // Three different channel values make a swapped channel visible, and a red above 127 keeps
        // the map from counting as ink.
        s.request.map_pixels[i * 4 + 0] = 200;
        s.request.map_pixels[i * 4 + 1] = 220;
        s.request.map_pixels[i * 4 + 2] = 240;
        s.request.map_pixels[i * 4 + 3] = 7;  // alpha of the map is not kept
    }
    return s;
}

class SheetPainter : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may dereference context
    // without checking it.
    void SetUp() override {
        auto made = create_sheet_text_context();
        ASSERT_TRUE(made) << made.error().chain();
        context = std::move(*made);
    }
    // ASSERT macros need a function returning void, so a failure is recorded with EXPECT and an
    // empty image is handed back; at must not be used on that one.
    SheetImage paint(const Sheet& s) {
        auto image = paint_drawing_sheet(*context, s.request);
        EXPECT_TRUE(image) << image.error().chain();
        return image ? std::move(*image) : SheetImage{};
    }
    std::unique_ptr<SheetTextContext> context;
};

TEST_F(SheetPainter, FurnitureAndLabelsLandWhereTheLayoutPutsThem) {
    plot::DrawingDialogState state;
    state.paper = plot::PaperSize::A4;
    state.dpi = 150;
    state.title = "Stage 3 Plan";
    const Sheet s = sheet_of(state, {{"Topography", {0.8f, 0.1f, 0.1f, 1}}});
    const SheetImage image = paint(s);
    ASSERT_EQ(image.width, s.layout.width_px);
    ASSERT_EQ(image.height, s.layout.height_px);
    const plot::SheetLayout& l = s.layout;
    const double u = l.pixels_per_mm;
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255) << i;

    // Paper outside the frame is white; the map shows inside it, with its own colour and full alpha.
    EXPECT_EQ(at(image, 2, 2)[0], 255);
    // The exact middle of the frame is ground point (5000, 2000), round values where grid lines
    // may run, so the sample is taken a little away from it.
    const auto mid_x = std::int64_t(l.map_left + l.map_width * 0.45), mid_y = std::int64_t(l.map_top + l.map_height * 0.55);
    EXPECT_EQ(at(image, mid_x, mid_y)[1], 220);

    // The furniture is where the layout says: the north arrow's filled half, the legend's swatch colour, the
    // title block's frame.
    const double widest = std::max(*measure_sheet_text(*context, "Legend", 3.4 * u),
                                   *measure_sheet_text(*context, "Topography", 3 * u));
    // The furniture is laid out again from the same inputs. The legend's width depends on its
    // text, so the wider of the heading at 3.4 mm and the name at 3 mm is measured first.
    const plot::SheetFurniture f = plot::layout_sheet_furniture(s.settings, l, 1, widest);
    // Each of these is optional and dereferenced below, so the test must stop here if one is
    // absent.
    ASSERT_TRUE(f.north_arrow && f.legend && f.title_block && f.scale_bar && f.grid_interval);
    const plot::SheetRect& arrow = *f.north_arrow;
    const double cx = arrow.x + 10 * u;
    EXPECT_TRUE(dark(image, std::int64_t(cx - 1.5 * u), std::int64_t(arrow.y + 18 * u)));   // filled left half
    EXPECT_FALSE(dark(image, std::int64_t(cx + 1.5 * u), std::int64_t(arrow.y + 18 * u)));  // outlined right half
    const auto n_ink = ink_box(image, cx - 4 * u, arrow.y + 22 * u, cx + 4 * u, arrow.y + 29 * u);
    ASSERT_TRUE(n_ink);
    EXPECT_NEAR(n_ink->x + n_ink->width / 2, cx, 0.5 * u);
    const plot::SheetRect& legend = *f.legend;
    // The sample lies 3 mm of padding, a heading line of 1.25 × 3.4 = 4.25 mm and a further 2 mm
    // down: 9.25 mm below the legend's top.
    const std::uint8_t* swatch = at(image, std::int64_t(legend.x + 4.75 * u),
                                    std::int64_t(legend.y + 3 * u + 1.25 * 3.4 * u + 2 * u));
    // 0.8 × 255 is 204, and 0.1 × 255 is 25.5, which rounds up to 26.
    EXPECT_EQ(swatch[0], 204);
    EXPECT_EQ(swatch[1], 26);
    const plot::SheetRect& title = *f.title_block;
    EXPECT_TRUE(dark(image, std::int64_t(title.x + 0.1 * u), std::int64_t(title.y + 20 * u)));
    EXPECT_TRUE(ink_box(image, title.x + 2 * u, title.y + 2 * u, title.x + 60 * u, title.y + 9 * u));

    // Every easting line has its label centred over it above the frame; its tick touches the frame.
    const double g = l.metres_per_pixel, grid = *f.grid_interval;
    // Ground easting of the frame's left edge: half the frame's width in metres west of the
    // centre.
    const double xmin = s.request.map_view.centre_easting - l.map_width * g / 2;
    // The first multiple of the interval at or east of that edge. With xmin 4321, a grid of 100
    // and 0.5 m per pixel, first is 4400 and the line lies 79 / 0.5 = 158 pixels into the frame.
    const double first = std::ceil(xmin / grid) * grid;
    const double x = l.map_left + (first - xmin) / g;
    const double label_top = l.map_top - 2 * u - 1.25 * 2.4 * u;
    // The window reaches half a grid step to either side, which keeps the neighbouring lines'
    // labels out of the box.
    const auto label = ink_box(image, x - grid / g / 2, label_top, x + grid / g / 2, l.map_top - 2 * u);
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->x + label->width / 2, x, 0.4 * u);
    EXPECT_GE(label->y, label_top);
    // One millimetre above the frame is inside the 2 mm gap below the label, so ink found there
    // belongs to the tick.
    EXPECT_TRUE(dark(image, std::int64_t(x), std::int64_t(l.map_top - u)));
    // The grid line itself is grey over the map.
    const std::uint8_t* line = at(image, std::int64_t(x), std::int64_t(l.map_top + l.map_height / 2));
    EXPECT_LT(line[0], 200);
    EXPECT_GT(line[0], 90);
}

TEST_F(SheetPainter, GridStopsBeyondFourHundredLinesAndKeepsTheFarEdge) {
    plot::DrawingDialogState state;
    state.paper = plot::PaperSize::A4;
    state.dpi = 72;
    state.margin_mm = 10;
    state.automatic_grid_interval = false;
    // With the furniture and border off, ink above the frame can only come from grid ticks and
    // labels.
    state.scale_bar = state.north_arrow = state.legend = state.title_block = state.border = false;
    state.scale_denominator = 1000;
    // The intervals at which the frame's two ground sides hold just under and just over 400 lines together.
    for (const double lines : {399.99, 400.01}) {
        Sheet s = sheet_of(state);
        const double xm = s.layout.map_width * s.layout.metres_per_pixel, ym = s.layout.map_height * s.layout.metres_per_pixel;
        // Solves (xm + ym) / G = lines for G. It is written into the request, which is what the
        // painter reads.
        s.request.settings.grid_interval = (xm + ym) / lines;
        const SheetImage image = paint(s);
        // Stopping half a pixel short of map_top leaves out the frame's own first row, so a dark
        // map edge could not pass for a label.
        const auto above = ink_box(image, 0, 0, image.width, s.layout.map_top - 0.5);
        EXPECT_EQ(above.has_value(), lines < 400) << lines;
    }

    // An easting exactly on the frame's eastern edge is drawn: centre the frame so that xmax is a multiple of G.
    state.grid_interval = 100;
    Sheet s = sheet_of(state);
    const double xm = s.layout.map_width * s.layout.metres_per_pixel;
    s.request.map_view.centre_easting = 1000 - xm / 2;  // xmax = 1000
    const SheetImage image = paint(s);
    const double right = s.layout.map_left + s.layout.map_width;
    // The edge may fall on a pixel boundary, where the tick is shared between the two columns
    // beside it, so ink in either one is accepted.
    EXPECT_TRUE(dark(image, std::int64_t(right), std::int64_t(s.layout.map_top - 1)) ||
                dark(image, std::int64_t(right) - 1, std::int64_t(s.layout.map_top - 1)));
}

TEST_F(SheetPainter, WideNorthingLabelsMoveInsideTheFrame) {
    plot::DrawingDialogState state;
    state.paper = plot::PaperSize::A4;
    state.dpi = 100;
    state.scale_bar = state.north_arrow = state.legend = state.title_block = false;
    state.automatic_grid_interval = false;
    state.grid_interval = 100;
    for (const double margin : {30.0, 3.0}) {
        state.margin_mm = margin;
        const Sheet s = sheet_of(state, {}, {5'000'000, 7'000'000});  // labels of "7,000,000" width
        const SheetImage image = paint(s);
        const plot::SheetLayout& l = s.layout;
        const double u = l.pixels_per_mm;
        const double label_width = *measure_sheet_text(*context, "7,000,000", 2.4 * u);
        // The rule under test: a label stays beside the frame only if it fits between the sheet's
        // edge and a 3 mm gap left of the frame.
        const bool outside = label_width <= l.map_left - 3 * u;
        EXPECT_EQ(outside, margin > 10);  // 30 mm holds the label beside the frame, 3 mm does not
        const double ymin = s.request.map_view.centre_northing - l.map_height * l.metres_per_pixel / 2;
        const double n = std::ceil(ymin / 100) * 100;
        // Northings grow upwards and pixel rows downwards, so the distance from ymin is taken off
        // the frame's bottom edge.
        const double y = l.map_top + l.map_height - (n - ymin) / l.metres_per_pixel;
        // This window ends 2.5 mm short of the frame to leave out the tick. The inner one ends 0.2
        // mm above y, so that the grid line itself is not taken for a label.
        const auto left_of_frame = ink_box(image, 0, y - 1.5 * u, l.map_left - 2.5 * u, y + 1.5 * u);
        const auto inside = ink_box(image, l.map_left + 1.5 * u, y - 1.5 * u, l.map_left + label_width + 3 * u, y - 0.2 * u);
        SCOPED_TRACE(margin);
        EXPECT_EQ(left_of_frame.has_value(), outside);
        EXPECT_EQ(inside.has_value(), !outside);
        if (outside) {
            EXPECT_NEAR(left_of_frame->x + left_of_frame->width, l.map_left - 3 * u, 0.5 * u);
        }
    }
}

TEST_F(SheetPainter, LongLegendNamesAreShortenedWithAnEllipsis) {
    plot::DrawingDialogState state;
    state.paper = plot::PaperSize::A4;
    state.dpi = 100;
    const plot::SheetLayout l = *plot::compute_plot_sheet_layout(plot::plot_settings_from_dialog(state, {}));
    // Names may take a quarter of the map's width less 12.5 mm, but never less than 20 mm: a map
    // 180 mm wide allows 32.5 mm, one 100 mm wide the minimum of 20.
    const double u = l.pixels_per_mm, widest = std::max(l.map_width / 4 - 12.5 * u, 20 * u);
    const std::string long_name(200, 'W');
    const auto labels = prepare_legend_labels(*context, l, {{"Pit", {}}, {long_name, {}}, {"", {}}});
    ASSERT_TRUE(labels);
    ASSERT_EQ(labels->size(), 3u);
    EXPECT_EQ((*labels)[0], "Pit");
    EXPECT_EQ((*labels)[2], "");
    const std::string& cut = (*labels)[1];
    // The ellipsis is three bytes in UTF-8, so more than three means at least one letter was kept,
    // and the substr calls below stay in range.
    ASSERT_GT(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "…");
    EXPECT_LE(*measure_sheet_text(*context, cut, 3 * u), widest);
    // One more character would not fit.
    const std::string longer = cut.substr(0, cut.size() - 3) + "W…";
    EXPECT_GT(*measure_sheet_text(*context, longer, 3 * u), widest);
}

TEST_F(SheetPainter, TextAlignsOnItsAnchorAndEmptyTextDrawsNothing) {
    SheetImage image = blank(400, 60);
    for (const auto align : {TextAlign::Left, TextAlign::Centre, TextAlign::Right})
        ASSERT_TRUE(draw_sheet_text(*context, image, "", align, sheet_black, 200, 10, 20));
    EXPECT_FALSE(ink_box(image, 0, 0, 400, 60));
    const double width = *measure_sheet_text(*context, "Scale", 20);
    EXPECT_GT(width, 30);
    EXPECT_EQ(*measure_sheet_text(*context, "", 20), 0.0);
    struct Case {
        TextAlign align;
        double left;
    } cases[] = {{TextAlign::Left, 200}, {TextAlign::Centre, 200 - width / 2}, {TextAlign::Right, 200 - width}};
    for (const auto& c : cases) {
        SheetImage text = blank(400, 60);
        ASSERT_TRUE(draw_sheet_text(*context, text, "Scale", c.align, sheet_black, 200, 10, 20));
        const auto ink = ink_box(text, 0, 0, 400, 60);
        ASSERT_TRUE(ink);
        // Glyphs have blank space at their sides, so ink starts and ends near the measured width,
        // not exactly on it; three pixels allow for that.
        EXPECT_NEAR(ink->x, c.left, 3.0);
        EXPECT_NEAR(ink->x + ink->width, c.left + width, 3.0);
        EXPECT_GE(ink->y, 10);
        // Text of height 20 takes a line of 1.25 × 20 = 25 pixels, counted down from the given y
        // of 10.
        EXPECT_LE(ink->y + ink->height, 10 + 25);
    }
}

}  // namespace
}  // namespace vantric::formats::drawing_sheet
