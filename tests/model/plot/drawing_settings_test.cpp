/*
 * Checks the sheet maths behind a plotted drawing: dialog state becomes plot settings, the
 * settings give a layout in pixels, and settings plus layout place the title block, legend, scale
 * bar, north arrow and grid. The order matters, because the layout can refuse a scale and the
 * furniture is measured from the frame the layout returns. The rounding of intervals, bar lengths,
 * number text and paper resolutions is tested separately on tables of plain values. Expected sizes
 * are mostly written in millimetres and converted through the layout's pixels per millimetre.
 */
#include "model/plot/drawing_settings.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace vantric::model::plot {
namespace {

// Goes through the dialog conversion instead of filling PlotSettings directly, so whatever that
// step does to these five values is tested too. All other fields keep the dialog defaults, and the
// legend is empty.
PlotSettings settings_of(PaperSize paper, SheetOrientation orientation, std::uint32_t dpi, double margin,
                         double scale) {
    DrawingDialogState state;
    state.paper = paper;
    state.orientation = orientation;
    state.dpi = dpi;
    state.margin_mm = margin;
    state.scale_denominator = scale;
    return plot_settings_from_dialog(state, {});
}

TEST(SheetLayout, DefaultsGiveTheA3SheetAt300Dpi) {
    const auto layout = compute_plot_sheet_layout(plot_settings_from_dialog(DrawingDialogState{}, {}));
    ASSERT_TRUE(layout) << layout.error().chain();
    // A3 is 420 × 297 mm and 300 dpi is 11.811 pixels per mm, so 420 mm gives 4960.6, rounded to
    // 4961. The frame is not rounded: a 12 mm margin is 141.732 pixels and the 396 mm between the
    // margins is 4677.165.
    EXPECT_EQ(layout->width_px, 4961u);
    EXPECT_EQ(layout->height_px, 3508u);
    EXPECT_NEAR(layout->map_left, 141.732, 1e-3);
    EXPECT_EQ(layout->map_top, layout->map_left);
    EXPECT_NEAR(layout->map_width, 4677.165, 1e-3);
    EXPECT_NEAR(layout->map_height, 3224.409, 1e-3);
    // One pixel is 25.4 / 300 = 0.0846667 mm of paper, which at the default 1:1000 is the same
    // number of metres on the ground.
    EXPECT_NEAR(layout->metres_per_pixel, 0.0846667, 1e-7);
}

TEST(SheetLayout, ResolutionMarginsAndScaleAreHeldOrRefused) {
    using enum PaperSize;
    using enum SheetOrientation;
    // The loop branches on error, not on ppm, so a refused row needs its message set; the zeros
    // beside it are never compared. Resolution and margin are pulled into range (10 dpi becomes
    // 50, a margin of -5 becomes 0), while a scale that is zero, negative or not finite fails the
    // layout.
    struct Case {
        PaperSize paper;
        SheetOrientation orientation;
        std::uint32_t dpi;
        double margin, scale;
        double ppm;                 // 0: refused
        double frame_w_mm, frame_h_mm;
        const char* error;
    } cases[] = {
        // A0 at 300 dpi would be 14043 pixels long: rasterised at 256 dpi.
        {A0, Landscape, 300, 12, 1000, 256 / 25.4, 1165, 817, nullptr},
        {A4, Landscape, 10, 12, 1000, 50 / 25.4, 273, 186, nullptr},
        {A4, Portrait, 1026, 0, 500, 1026 / 25.4, 210, 297, nullptr},
        {Letter, Landscape, 2000, 10, 1000, 1090 / 25.4, 259.4, 195.9, nullptr},
        // 200 mm of margin on A4 is cut to 0.4 × 210 = 84 mm.
        {A4, Landscape, 300, 200, 1000, 300 / 25.4, 129, 42, nullptr},
        {A4, Landscape, 300, -5, 1000, 300 / 25.4, 297, 210, nullptr},
        {A4, Landscape, 300, 12, 0, 0, 0, 0, "The plot scale must be a positive number"},
        {A4, Landscape, 300, 12, -1000, 0, 0, 0, "The plot scale must be a positive number"},
        {A4, Landscape, 300, 12, std::numeric_limits<double>::infinity(), 0, 0, 0,
         "The plot scale must be a positive number"},
        {A4, Landscape, 300, 12, std::nan(""), 0, 0, 0, "The plot scale must be a positive number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << paper_label(c.paper) << " " << c.dpi << " dpi margin " << c.margin);
        const auto layout = compute_plot_sheet_layout(settings_of(c.paper, c.orientation, c.dpi, c.margin, c.scale));
        if (c.error) {
            ASSERT_FALSE(layout);
            EXPECT_EQ(layout.error().message(), c.error);
            continue;
        }
        ASSERT_TRUE(layout) << layout.error().chain();
        EXPECT_DOUBLE_EQ(layout->pixels_per_mm, c.ppm);
        // Dividing by the resolution brings the frame back to millimetres, so one expected size
        // holds at any dpi. The 1e-9 tolerance also fails a frame snapped to whole pixels: 273 mm
        // at 50 dpi is 537.4 pixels.
        EXPECT_NEAR(layout->map_width / layout->pixels_per_mm, c.frame_w_mm, 1e-9);
        EXPECT_NEAR(layout->map_height / layout->pixels_per_mm, c.frame_h_mm, 1e-9);
        EXPECT_LE(std::max(layout->width_px, layout->height_px), 12000u);
    }
}

TEST(SheetLayout, AnyMarginLeavesAFifthOfTheShortSide) {
    // The margin is cut at 0.4 of the short side, so even an infinite one leaves a frame (here 42 mm of A4 at
    // 50 dpi, 82.7 pixels), and a NaN margin counts as none.
    for (const double margin : {std::numeric_limits<double>::infinity(), 1e300, std::nan("")}) {
        const auto layout =
            compute_plot_sheet_layout(settings_of(PaperSize::A4, SheetOrientation::Landscape, 50, margin, 1000));
        ASSERT_TRUE(layout) << margin;
        // The sheet is landscape, so the map height lies along the 210 mm short side. Cut to 84
        // mm, the margin is taken off twice: 210 - 168 = 42.
        const double expected_short = std::isnan(margin) ? 210.0 : 42.0;
        EXPECT_NEAR(layout->map_height / layout->pixels_per_mm, expected_short, 1e-9) << margin;
    }
}

TEST(PlotSettings, OptionalFieldsFollowTheirSwitches) {
    DrawingDialogState state;
    state.automatic_grid_interval = false;
    state.grid_interval = 25;
    state.title = "Pit";
    std::vector<LegendEntry> legend{{"Topo", {0.5f, 0.5f, 0.5f, 1}}};
    PlotSettings s = plot_settings_from_dialog(state, legend);
    EXPECT_EQ(s.grid_interval, 25.0);
    ASSERT_EQ(s.legend_entries.size(), 1u);
    ASSERT_TRUE(s.title_block);
    EXPECT_EQ(s.title_block->title, "Pit");
    // The revision was not set above, so "A" is the dialog's own default.
    EXPECT_EQ(s.title_block->revision, "A");
    // The entered interval of 25 stays in the state, and the same legend is passed again. The
    // empty results below therefore come from the switches alone, not from missing input.
    state.automatic_grid_interval = true;
    state.legend = false;
    state.title_block = false;
    s = plot_settings_from_dialog(state, legend);
    EXPECT_FALSE(s.grid_interval);
    EXPECT_TRUE(s.legend_entries.empty());
    EXPECT_FALSE(s.title_block);
}

TEST(SheetFurniture, BoxesSitOnTheFrameAndTheGridFollowsTheScale) {
    PlotSettings s = plot_settings_from_dialog(DrawingDialogState{}, {{"Topo", {1, 0, 0, 1}}, {"Pit", {0, 1, 0, 1}}});
    const SheetLayout l = *compute_plot_sheet_layout(s);
    const double u = l.pixels_per_mm, x = l.map_left, y = l.map_top, wm = l.map_width, hm = l.map_height;
    // The row count and the label width are arguments, separate from the settings' legend entries.
    // The width is in pixels: 100 enters the legend box unscaled, next to 12.5 mm that is
    // multiplied by the resolution.
    const SheetFurniture f = layout_sheet_furniture(s, l, 2, 100.0);
    // The title block sits flush in the bottom right corner, its offsets being its own 95 × 42 mm.
    // The legend starts 8 mm in from the top left, and the north arrow's 26 mm offset less its 20
    // mm width leaves a 6 mm gap on the right.
    EXPECT_EQ(f.title_block, (SheetRect{x + wm - 95 * u, y + hm - 42 * u, 95 * u, 42 * u}));
    EXPECT_EQ(f.legend, (SheetRect{x + 8 * u, y + 8 * u, 100 + 12.5 * u, 18.25 * u}));
    EXPECT_EQ(f.north_arrow, (SheetRect{x + wm - 26 * u, y + 5 * u, 20 * u, 30 * u}));
    // 80 mm at 1:1000 is 80 m of ground (a quarter of the frame is 99 m): a 50 m bar.
    ASSERT_TRUE(f.scale_bar);
    // The box is 6 mm wider than the bar: 50 m is 590.6 pixels, plus 70.9 pixels, about 661.4.
    EXPECT_NEAR(f.scale_bar->width, 50 / l.metres_per_pixel + 6 * u, 1e-9);
    EXPECT_EQ(f.grid_interval, 50.0);
    // No rows, no legend; with the switches off, none of the boxes.
    EXPECT_FALSE(layout_sheet_furniture(s, l, 0, 100.0).legend);
    // The legend switch is left on and two rows are still passed, which is why the legend is
    // missing from the combined check.
    s.title_block.reset();
    s.scale_bar = s.north_arrow = s.coordinate_grid = false;
    const SheetFurniture none = layout_sheet_furniture(s, l, 2, 100.0);
    EXPECT_FALSE(none.title_block || none.scale_bar || none.north_arrow || none.grid_interval);

    // An interval of zero or less counts as not entered and gives the automatic value, while a
    // positive one is used as it stands: 7.5 is not rounded to a conventional step.
    struct Case {
        double scale;
        std::optional<double> entered;
        double interval;
    } grids[] = {{1000, {}, 50}, {2500, {}, 200}, {500, {}, 25}, {1000, 0.0, 50}, {1000, -10.0, 50}, {1000, 7.5, 7.5}};
    for (const auto& c : grids) {
        PlotSettings g = plot_settings_from_dialog(DrawingDialogState{}, {});
        g.scale_denominator = c.scale;
        g.grid_interval = c.entered;
        // Dereferencing needs a layout that succeeded. Every scale in the table is positive; a row
        // with zero or a negative scale would be refused and leave no value here.
        const SheetLayout gl = *compute_plot_sheet_layout(g);
        EXPECT_EQ(layout_sheet_furniture(g, gl, 0, 0).grid_interval, c.interval) << c.scale;
    }
}

TEST(ConventionalValues, StepsAndBarLengths) {
    // Rounding up stops at 1, 2, 2.5 or 5 times a power of ten, while the bar rounds down and has
    // no 2.5 step: 2500 stays 2500 but gives a bar of 2000. A value a hair under a step counts as
    // that step, so 4.999999999 gives a bar of 5, not 2. Zero and negative values fall back to 1.
    struct Case {
        double value, at_least, bar;
    } cases[] = {{1, 1, 1},         {2500, 2500, 2000},   {2500.1, 5000, 2000}, {125, 200, 100}, {0.3, 0.5, 0.2},
                 {4.999999999, 5, 5}, {5303.03, 10000, 5000}, {0, 1, 1},        {-3, 1, 1},      {1.5, 2, 1}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(conventional_value_at_least(c.value), c.at_least) << c.value;
        EXPECT_DOUBLE_EQ(scale_bar_length(c.value), c.bar) << c.value;
    }
    EXPECT_EQ(conventional_value_at_least(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(scale_bar_length(std::nan("")), 1.0);
}

TEST(NumberFormat, ThousandsAndDecimals) {
    // Rounding comes before grouping, so 999.999 gains a digit and a separator as 1,000.00. The
    // minus sign takes no part in the grouping and survives rounding to zero, as in "-0". Values
    // that are not finite print as a lone dash.
    struct Case {
        double value;
        std::uint16_t decimals;
        const char* text;
    } cases[] = {{1234567.891, 2, "1,234,567.89"},
                 {2500, 0, "2,500"},
                 {-987654, 0, "-987,654"},
                 {-0.4, 0, "-0"},
                 {999.999, 2, "1,000.00"},
                 {0.125, 2, "0.12"},  // an exact tie goes to the even digit
                 {2.5, 0, "2"},
                 {0.5, 0, "0"},
                 {0.75, 0, "1"},
                 {123, 0, "123"},
                 {100000, 1, "100,000.0"},
                 {std::numeric_limits<double>::infinity(), 0, "-"},
                 {std::nan(""), 2, "-"}};
    for (const auto& c : cases) EXPECT_EQ(format_number_with_thousands(c.value, c.decimals), c.text) << c.value;
}

TEST(ScaleBar, TickLabelsKeepTheirFractions) {
    using Labels = std::array<std::string, 5>;
    // Labels mark the quarters of the bar with only the decimals each one needs: 0.5 / 4 is 0.125,
    // three places, yet the half mark reads 0.25. Long bars keep the thousands separators.
    const std::pair<double, Labels> cases[] = {
        {50, {"0", "12.5", "25", "37.5", "50"}},      // 1:1000 on A3
        {1, {"0", "0.25", "0.5", "0.75", "1"}},       // the smallest bar
        {5, {"0", "1.25", "2.5", "3.75", "5"}},
        {200, {"0", "50", "100", "150", "200"}},
        {0.5, {"0", "0.125", "0.25", "0.375", "0.5"}},
        {5000, {"0", "1,250", "2,500", "3,750", "5,000"}},
        {20000, {"0", "5,000", "10,000", "15,000", "20,000"}},
    };
    for (const auto& [length, labels] : cases) EXPECT_EQ(scale_bar_labels(length), labels) << length;
}

TEST(Paper, HighestResolutions) {
    // Each figure is the highest whole dpi that keeps the long side within the 12000 pixels
    // checked in the layout test. Tabloid is 17 inches long: 12000 / 17 = 705.9, cut to 705.
    const std::pair<PaperSize, std::uint32_t> cases[] = {
        {PaperSize::A4, 1026}, {PaperSize::A3, 725},     {PaperSize::A2, 513},      {PaperSize::A1, 362},
        {PaperSize::A0, 256},  {PaperSize::Letter, 1090}, {PaperSize::Tabloid, 705}, {PaperSize::AnsiD, 352}};
    for (const auto& [paper, dpi] : cases) EXPECT_EQ(highest_dpi(paper), dpi) << paper_label(paper);
}

}  // namespace
}  // namespace vantric::model::plot
