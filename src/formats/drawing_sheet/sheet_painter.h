// The finished drawing sheet painted on the CPU: a white page of the paper's pixel size with the plan map in its
// frame, the coordinate grid and its labels, the border, the north arrow, the scale bar, the legend and the
// title block, all placed by the sheet layout so that the sheet matches the dialog's preview.
//
// Every primitive blends anti-aliased coverage into red, green and blue and visits only its bounding box; alpha
// stays 255. Pure; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/error.h"
#include "formats/drawing_sheet/sheet_text.h"
#include "model/plot/drawing_settings.h"

namespace vantric::formats::drawing_sheet {

struct SheetImage {
    std::vector<std::uint8_t> pixels;  // RGBA rows from the top, no gaps
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The ground point at the centre of the map frame and the ground length of one pixel; north is up.
struct SheetMapView {
    double centre_easting = 0;
    double centre_northing = 0;
    double metres_per_pixel = 1;
};

struct DrawingExportRequest {
    model::plot::PlotSettings settings;
    // The plan map: the map frame's width and height each rounded (at least 1), RGBA rows from the top.
    std::vector<std::uint8_t> map_pixels;
    std::filesystem::path output_path;
    model::plot::SheetLayout layout;
    SheetMapView map_view;
};

inline constexpr Rgb sheet_black{0, 0, 0};
inline constexpr Rgb sheet_white{255, 255, 255};
inline constexpr Rgb sheet_grey{110, 110, 110};

// The map frame's size in whole pixels, as the map is rendered: each side rounded, at least 1.
std::uint32_t map_pixel_width(const model::plot::SheetLayout& layout);
std::uint32_t map_pixel_height(const model::plot::SheetLayout& layout);

// One pixel moved towards `colour` by `coverage` (clamped to 1); nothing for coverage ≤ 0 or outside the image.
void blend_sheet_pixel(SheetImage& image, std::int64_t column, std::int64_t row, Rgb colour, double coverage);

// An anti-aliased segment `width` pixels thick (at least 0.5).
void draw_sheet_line(SheetImage& image, Rgb colour, double x0, double y0, double x1, double y1, double width);

// A rectangle whose edge pixels are covered by the share of their area inside it.
void fill_sheet_rect(SheetImage& image, const model::plot::SheetRect& rect, Rgb colour);

// The legend names as drawn: each shortened to its longest prefix that with "…" fits within the widest label the
// frame allows, measured at the legend's text size.
Result<std::vector<std::string>> prepare_legend_labels(SheetTextContext& context, const model::plot::SheetLayout& layout,
                                                       const std::vector<model::plot::LegendEntry>& entries);

// The whole sheet. Fails only when the text layer cannot shape or rasterise a text.
Result<SheetImage> paint_drawing_sheet(SheetTextContext& context, const DrawingExportRequest& request);

}  // namespace vantric::formats::drawing_sheet
