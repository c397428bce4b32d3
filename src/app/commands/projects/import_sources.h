// The files chosen with the Import dialog's source button: stored as the dialog's sources and, for the two
// CSV imports that need a column mapping, read at once so that the dialog can show their columns (a pre-read
// of a block-model file; the whole header and rows of every drill-hole file). Nothing is imported here.
//
// Interface thread only.
#pragma once

#include <filesystem>

#include "app/dialog_state.h"
#include "app/file_operation.h"
#include "common/error.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

// Never fails: what could not be read becomes the dialog's `source_error`, so that a bad choice is shown in
// the dialog instead of being logged as a failed file action.
void set_import_sources(App& app, file_operations::SetImportSources sources);

// One drill-hole CSV file read whole: "CSV file must be UTF-8", "CSV file is empty", "CSV header has no
// columns", "CSV headers must be nonblank and unique", or the system's message when it cannot be read.
[[nodiscard]] Result<DrillHoleCsvChoice> read_drill_hole_csv_choice(const std::filesystem::path& path);

}  // namespace vantric::app::commands::projects
