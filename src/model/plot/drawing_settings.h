// Engineering drawings: the settings the drawing dialog edits, the plot settings every consumer derives from
// them, the sheet geometry in pixels and the placement of the sheet furniture. The dialog's preview, the export
// and the painter all lay the sheet out through these functions, so what the preview shows is what is written.
//
// Sheet pixels have their origin at the top-left corner of the paper, y downwards. Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantric::model::plot {

enum class PaperSize : std::uint8_t { A4 = 0, A3, A2, A1, A0, Letter, Tabloid, AnsiD };
inline constexpr std::array<PaperSize, 8> all_paper_sizes{PaperSize::A4,     PaperSize::A3,      PaperSize::A2,
                                                          PaperSize::A1,     PaperSize::A0,      PaperSize::Letter,
                                                          PaperSize::Tabloid, PaperSize::AnsiD};

struct PaperSides {
    double long_mm = 0;
    double short_mm = 0;
};
PaperSides paper_sides(PaperSize paper);
std::string_view paper_label(PaperSize paper);  // "A4" … "ANSI D"

// The resolution at which the paper's long side is 12000 pixels, never below 72.
std::uint32_t highest_dpi(PaperSize paper);

enum class SheetOrientation : std::uint8_t { Landscape = 0, Portrait = 1 };
enum class DrawingFraming : std::uint8_t { AllVisibleData = 0, CurrentViewCentre = 1, EnteredCoordinates = 2 };

// What the drawing dialog edits; the application keeps it while the dialog is open.
struct DrawingDialogState {
    PaperSize paper = PaperSize::A3;
    SheetOrientation orientation = SheetOrientation::Landscape;
    std::uint32_t dpi = 300;
    double margin_mm = 12.0;
    double scale_denominator = 1000.0;  // the N of 1:N
    DrawingFraming framing = DrawingFraming::AllVisibleData;
    double easting = 0.0, northing = 0.0;
    bool border = true;
    bool coordinate_grid = true;
    bool automatic_grid_interval = true;
    double grid_interval = 100.0;  // metres
    bool scale_bar = true;
    bool north_arrow = true;
    bool legend = true;
    bool title_block = true;
    std::string title = "Plan";
    std::string subtitle;
    std::string project;
    std::string drawn_by;
    std::string date;
    std::string drawing_number;
    std::string revision = "A";
};

struct LegendEntry {
    std::string name;
    std::array<float, 4> colour{1, 1, 1, 1};  // linear RGBA; alpha is not drawn
};

struct TitleBlockText {
    std::string title, subtitle, project, drawn_by, drawing_number, revision, date;
};

struct PlotSettings {
    std::optional<double> grid_interval;  // none: chosen from the scale
    std::vector<LegendEntry> legend_entries;
    std::optional<TitleBlockText> title_block;
    double margin_mm = 12.0;
    double scale_denominator = 1000.0;
    std::uint32_t dpi = 300;
    SheetOrientation orientation = SheetOrientation::Landscape;
    bool border = true;
    bool coordinate_grid = true;
    bool scale_bar = true;
    bool north_arrow = true;
    PaperSize paper = PaperSize::A3;
};

struct SheetLayout {
    double map_left = 0, map_top = 0;      // the map frame's top-left corner
    double map_width = 0, map_height = 0;  // not rounded
    double pixels_per_mm = 0;              // effective dpi / 25.4
    double metres_per_pixel = 0;           // ground metres one sheet pixel covers
    std::uint32_t width_px = 1, height_px = 1;
};

struct SheetRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SheetRect&) const = default;
};

// Where the boxed items go; an item that is not drawn has no rectangle.
struct SheetFurniture {
    std::optional<SheetRect> title_block, legend, scale_bar, north_arrow;
    std::optional<double> grid_interval;  // metres; none without a grid
};

// The settings of the dialog's state with the caller's legend (dropped when the legend is off).
PlotSettings plot_settings_from_dialog(const DrawingDialogState& state, std::vector<LegendEntry> legend);

// The resolution the sheet is rasterised at: at least 50 dpi and at most the paper's highest.
std::uint32_t effective_dpi(const PlotSettings& settings);

// The sheet in pixels; fails with "The margins leave no room for the map" or "The plot scale must be a positive
// number" (the margins are reported first).
Result<SheetLayout> compute_plot_sheet_layout(const PlotSettings& settings);

// The furniture for `legend_rows` legend entries whose widest text is `widest_legend_text` pixels.
SheetFurniture layout_sheet_furniture(const PlotSettings& settings, const SheetLayout& layout, std::size_t legend_rows,
                                      double widest_legend_text);

// The smallest of 1, 2, 2.5, 5 or 10 × 10^k that is not below `value` (a millionth of slack on each step); 1 for a
// value that is not a finite positive number. The grid interval and the fitted scale are both rounded so.
double conventional_value_at_least(double value);

// The largest of 1, 2 or 5 × 10^k metres not above `allowance`; 1 for an allowance that is not finite and positive.
double scale_bar_length(double allowance);

// The scale bar's allowance in metres: a quarter of the map frame, at most 80 mm of paper, on the ground.
double scale_bar_allowance(const SheetLayout& layout);

// The labels of the scale bar's five ticks, 0 to `length` in quarters. Each keeps the decimals its distance
// has (a 50 m bar reads 0, 12.5, 25, 37.5, 50): rounded to whole metres, the labels would misstate where the
// ticks stand on a drawing meant to be measured.
std::array<std::string, 5> scale_bar_labels(double length);

// Fixed point with exactly `decimals` decimals and "," between groups of three integer digits; "-" for a
// value that is not finite.
std::string format_number_with_thousands(double value, std::uint16_t decimals);

}  // namespace vantric::model::plot
