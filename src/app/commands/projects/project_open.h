// Opening a project file, or switching to a tracked one: the archive read on a job worker and installed in
// place of the open project by `apply_opened_project`. While a path's open runs it is in the App's
// `opening_project_paths`: a second open of it does nothing, and a switch waits for it.
//
// Replacing a project that has unsaved changes (or an open text edit) is held by the file-operation executor
// until the user saves or discards them: the request waits in the exit flow's
// `held_replace_operation` with the confirmation open.
//
// Interface thread, except the job body.
#pragma once

#include <atomic>
#include <filesystem>
#include <string_view>

#include "common/error.h"
#include "common/job_progress.h"

namespace vantric::formats::omf_project {
struct OmfProjectImport;
}

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

inline constexpr std::string_view opening_project_label = "Opening project…";
inline constexpr std::string_view switching_project_label = "Switching project…";
inline constexpr std::string_view file_log_target = "Vantric::app::commands::file";

// Whether an open of the path runs, or a save or export writes to it (paths compared component by component).
bool is_project_path_open(const App& app, const std::filesystem::path& path);

// The job body: "Cancelled" when the flag is set, the whole file read (context "read {}"), progress 10 %
// once the bytes are in, the reader filling 10 % to 90 %.
[[nodiscard]] Result<formats::omf_project::OmfProjectImport> read_project_for_open_job(const std::filesystem::path& path,
                                                                                     const std::atomic<bool>& cancel,
                                                                                     JobProgress& progress);

// Starts the open job with the label ("Opening project…" or "Switching project…"); a path already opening
// is ignored. Its result is installed, or reported as "Could not open {}: {:#}".
void start_project_open_job(App& app, std::filesystem::path path, std::string_view label);

// Activate Project: nothing when the path is the active project's own; refused with "Wait for the project to
// finish opening" while any open runs; otherwise the switch (through the replace confirmation).
[[nodiscard]] Status switch_active_project(App& app, std::filesystem::path path);

// The confirmation's answers: run the held request without asking again, or drop it.
[[nodiscard]] Status replace_project_without_saving(App& app);
void cancel_project_replace(App& app);

}  // namespace vantric::app::commands::projects
