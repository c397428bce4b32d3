/*
 * Turns a drawing sheet request into a PNG file by painting the sheet, encoding its pixels and
 * replacing the output file. Cancellation is checked before painting and again after it; once
 * encoding starts, the job runs on to a result or an error. Nothing is written until encoding has
 * succeeded, so an earlier failure leaves an existing output file as it was.
 */
#include "formats/drawing_sheet/drawing_export.h"

#include <cmath>
#include <span>

#include "common/numeric.h"
#include "common/safe_file.h"
#include "common/utf8_text.h"
#include "formats/omf_project/texture_images.h"

namespace vantric::formats::drawing_sheet {

Error cancelled_error() { return Error("Cancelled"); }

Error sheet_encode_error(std::string_view reason) { return Error::format("Could not encode the sheet: {}", reason); }

std::uint32_t pixels_per_metre(std::uint32_t dpi) {
    // At 300 dpi, 300 / 25.4 * 1000 is about 11811.02, which rounds to 11811.
    return saturating_cast<std::uint32_t>(std::round(dpi / 25.4 * 1000.0));
}

Result<DrawingExportResult> run_engineering_drawing_export(DrawingExportRequest request, const std::atomic<bool>& cancel,
                                                          JobProgress& progress) {
    if (cancel.load()) return std::unexpected(cancelled_error());
    auto context = VANTRIC_TRY(create_sheet_text_context());
    auto sheet = VANTRIC_TRY(paint_drawing_sheet(*context, request));
    // The map is in the sheet now; its copy is not held through the encoding.
    std::vector<std::uint8_t>().swap(request.map_pixels);
    context.reset();
    if (cancel.load()) return std::unexpected(cancelled_error());
    set_progress_fraction(progress, 0.5);

    // The resolution the layout painted at, which the dialog's value may exceed when the paper cannot hold it.
    const std::uint32_t dpi = model::plot::effective_dpi(request.settings);
    auto png = omf_project::encode_png_rgba(sheet.pixels, sheet.width, sheet.height, pixels_per_metre(dpi));
    if (!png) return std::unexpected(sheet_encode_error(png.error().chain()));
    const std::uint32_t width = sheet.width, height = sheet.height;
    // Swapping with an empty vector gives the pixel memory back before the file is written;
    // `clear()` would keep the capacity.
    std::vector<std::uint8_t>().swap(sheet.pixels);
    progress.items_total.store(0, std::memory_order_relaxed);
    progress.fraction_millionths.store(899999, std::memory_order_relaxed);

    // This text serves the error message and the result; the file itself is written to the
    // unconverted path.
    const std::string path_text = to_valid_utf8(request.output_path.native());
    if (auto written = replace_file_atomically(request.output_path, std::as_bytes(std::span(*png))); !written)
        return std::unexpected(std::move(written.error()).context(fmt::format("Could not save {}", path_text)));
    return DrawingExportResult{path_text, width, height, dpi};
}

}  // namespace vantric::formats::drawing_sheet
