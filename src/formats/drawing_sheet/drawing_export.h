// The drawing export job's body: paints the sheet, encodes it as an 8-bit RGBA PNG whose resolution record
// makes it print at the paper's size, and writes it through the safe file replacement, so an export that fails
// leaves the file that was there before untouched.
//
// Runs on a job worker with its own request; it shares only the cancel flag and the progress record.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/job_progress.h"
#include "formats/drawing_sheet/sheet_painter.h"

namespace vantric::formats::drawing_sheet {

struct DrawingExportResult {
    std::string path_text;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::uint32_t dpi = 0;  // the resolution the sheet was painted at and its PNG records
};

Error cancelled_error();                            // "Cancelled"
Error sheet_encode_error(std::string_view reason);  // "Could not encode the sheet: {}"

// dpi / 25.4 × 1000 rounded, saturated to 32 bits: 11811 at 300 dpi.
std::uint32_t pixels_per_metre(std::uint32_t dpi);

// Checks the cancel flag before painting and before encoding ("Cancelled"); the progress is set to one half after
// painting and to 899999 millionths before writing. A failed write carries "Could not save {}" with the path.
Result<DrawingExportResult> run_engineering_drawing_export(DrawingExportRequest request, const std::atomic<bool>& cancel,
                                                          JobProgress& progress);

}  // namespace vantric::formats::drawing_sheet
