// Engineering drawings: opening the drawing dialog with its starting values, fitting the scale to what is
// visible, asking where the drawing goes, and the export itself once a path is chosen: the legend of the visible
// surfaces and layers, the map's centre by the framing choice, the plan map rendered and read back on the GPU,
// and the job that composes and writes the sheet, whose outcome the completion reports.
//
// Interface thread only; the sheet is composed and written on a job worker.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "formats/drawing_sheet/drawing_export.h"
#include "model/plot/drawing_settings.h"
#include "rendering/graphics/plot_map.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::datasets {

inline constexpr std::string_view plot_log_target = "Vantric::app::commands::plot";
inline constexpr std::string_view drawing_job_label = "Composing engineering drawing…";
inline constexpr std::size_t drawing_legend_limit = 12;

// Opens the dialog, keeping an open one's values: an empty date becomes today's, an empty project the active
// project's file stem, and a centre of exactly (0, 0) the middle of the visible scene.
void open_engineering_drawing_dialog(App& app);

// The smallest conventional scale that fits the visible scene with 5 % to spare onto the map frame; "There is
// nothing visible to fit the drawing to" without it, or the layout's refusal. Nothing without an open dialog.
Status fit_drawing_scale_to_visible_data(App& app);

// Asks for the PNG's path once the dialog's sheet lays out; "The engineering drawing dialog is not open".
Status export_engineering_drawing(App& app);

// The visible triangulations, then the active project's visible loaded layers: at most twelve.
std::vector<model::plot::LegendEntry> drawing_legend(const App& app);

// The map's centre by the dialog's framing (z as true elevation): the middle of the visible scene, the view's
// centre, or the entered point at the scene's middle height (0 with nothing visible). Nothing for all visible
// data when nothing is visible, or for the view's centre without a renderer.
std::optional<std::array<double, 3>> drawing_map_centre(const App& app, const model::plot::DrawingDialogState& state);

// The dialog's map preview: the map frame scaled to at most 720 pixels on the sheet's longer side, looking where
// the export would. Nothing while the dialog is closed, its sheet does not lay out or its framing finds no centre.
std::optional<rendering::graphics::PlotPreviewRequest> drawing_preview_request(const App& app);

// The chosen path: lays the sheet out, renders and reads back the map, closes the dialog and starts the job.
// Every refusal and GPU failure leaves the dialog open and is returned.
Status save_engineering_drawing(App& app, std::filesystem::path path);

// The completion's report: "Saved engineering drawing: {} ({} × {} px at {} dpi)", or "Could not write the
// engineering drawing: {}" with the whole chain; nothing for "Cancelled".
void apply_plot_result(App& app, Result<formats::drawing_sheet::DrawingExportResult> result);

}  // namespace vantric::app::commands::datasets
