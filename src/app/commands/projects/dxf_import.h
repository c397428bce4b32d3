// Import DXF: drawings read and converted off the interface thread, then merged into the project that was
// active when the import was asked for. A file layer joins the project layer of exactly the same name (that
// layer keeps its style), or becomes a new layer; every object becomes a new object. Any design change of
// that project while the files are read makes the result stale; the import records no undo entry.
//
// Interface thread, except the job body.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/job_progress.h"
#include "model/design_database.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

inline constexpr std::string_view dxf_import_label = "Parsing DXF import…";

// One converted drawing: its path as submitted (for messages) and its design store with local ids.
struct ImportedDxfFile {
    std::filesystem::path path;
    model::DesignDatabase design;
};

// The job body: every file read and converted in order; the first failing file fails the import
// ("Cancelled" when the flag is set before a file). No progress is reported.
[[nodiscard]] Result<std::vector<ImportedDxfFile>> read_dxf_import_job(const std::vector<std::filesystem::path>& paths,
                                                                      const std::atomic<bool>& cancel,
                                                                      JobProgress& progress);

// Starts the import into the active project ("No active .omf to import into" without one); an empty list
// does nothing.
[[nodiscard]] Status start_dxf_import(App& app, std::vector<std::filesystem::path> paths);

// The apply step: "DXF import failed: {:#}" for an error; otherwise the files merged into the project with
// this runtime id, file by file ("Imported {} object(s) from {}"), then "Imported {} DXF(s) into the
// project: {} object(s)". The new layers are loaded, and the first becomes the active layer while the
// project is the active one.
void apply_dxf_import_result(App& app, std::uint32_t project, std::uint64_t file_count,
                             Result<std::vector<ImportedDxfFile>> result);

}  // namespace vantric::app::commands::projects
