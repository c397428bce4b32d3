// Generate Contour Lines: the contour polylines of a triangulation are cut on a job worker and then written
// into a design layer of the project that was active when the command ran, as one undoable edit (a new
// layer with its polylines, or one batch of added polylines in an existing layer).
//
// Interface thread only; the cutting runs on a job worker.
#pragma once

#include <string_view>

#include "app/commands/command_payloads.h"
#include "common/error.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::datasets {

inline constexpr std::string_view contour_job_label = "Generating contours…";

// Checks the settings in order ("Intervals must be positive finite numbers", "Minor contour interval is too
// small (minimum 0.000001); …", "Major interval must be >= minor interval", "Triangulation not found",
// "Contour Z range must be finite with min < max", "Contour Z range does not overlap the triangulation",
// "Triangulation has no Z extent to contour", the level-count limit of 100,000, "No active project to store
// the contours in", and the output layer's checks), then starts the job. The result is written only when the
// project is still open and the output layer is still what it was: otherwise it is discarded with a message
// and nothing changes.
[[nodiscard]] Status start_contour_generation(App& app, ContourSettings settings);

}  // namespace vantric::app::commands::datasets
