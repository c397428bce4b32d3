// Import OMF: other projects' archives read off the interface thread and merged into the open project once
// every one of them has been read, so an import merges all files or none. The result goes to the project
// that was open when the import was asked for; when that project has been closed or replaced meanwhile the
// result is dropped as stale (with the stale-result message), never merged into another project.
//
// Interface thread, except the job body.
#pragma once

#include <atomic>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/commands/projects/project_merge.h"
#include "common/error.h"
#include "common/job_progress.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

inline constexpr std::string_view omf_import_label = "Importing project…";

// The job body: each path in order read completely ("Cancelled" when the flag is set before a file, the
// context "read {}" when it cannot be read), named by its last component ("project.omf" when that is not
// a plain name in UTF-8), its progress share i/n to (i+1)/n. The first failure fails the whole job.
[[nodiscard]] Result<std::vector<ImportedOmfProject>> read_omf_import_job(const std::vector<std::filesystem::path>& paths,
                                                                         const std::atomic<bool>& cancel,
                                                                         JobProgress& progress);

// Starts the import job for the active project (an empty list does nothing): a pending item "Importing
// project…", the job on the job-worker pool, its completion registered.
void start_omf_import(App& app, std::vector<std::filesystem::path> paths);

// The completion's apply step: "OMF import failed: {:#}" for an error, else the merge.
void apply_omf_import_result(App& app, Result<std::vector<ImportedOmfProject>> result);

}  // namespace vantric::app::commands::projects
