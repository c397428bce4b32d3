// Reading a project archive from disk for the jobs that open, import or re-read projects: the whole file
// into memory, then the project reader over it. Runs on a job's worker thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/error.h"
#include "common/job_progress.h"

namespace vantric::formats::omf_project {
struct OmfProjectImport;
}

namespace vantric::app::commands::projects {

// The archive at `path`, read under `archive_name`; a file that cannot be read fails with the context
// "read {}" (the path) over the system's text. The reader reports its progress inside `progress`; the read's
// colour-map warnings are logged here, on the job's thread.
[[nodiscard]] Result<formats::omf_project::OmfProjectImport> read_project_archive(const std::filesystem::path& path,
                                                                                std::string_view archive_name,
                                                                                const ProgressSpan& progress);

// A span over a job's progress record that the job owns for as long as the read runs.
ProgressSpan job_progress_span(JobProgress& progress, float start, float span);

}  // namespace vantric::app::commands::projects
