// Closing the loaded project (asking first when it has unsaved work, waiting for a running save), removing a
// tracked project path, and discarding the project's unsaved changes by reading its file again.
//
// The close confirmation is shown while `pending_close` names the project and `close_confirmation_open` is
// set; `pending_close` alone marks a project that closes once the save it started has succeeded.
//
// Interface thread, except the reload job body.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "common/error.h"
#include "common/job_progress.h"
#include "model/ids.h"

namespace vantric::formats::omf_project {
struct OmfProjectImport;
}

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

// Close Project: closes a clean project at once, asks about unsaved work, or waits for the project's save.
void request_close_project(App& app, std::uint32_t project);
// Save and Close: the save (or its Save As dialog) first, the close once it has succeeded.
[[nodiscard]] Status save_then_close_project(App& app, std::uint32_t project);
// Close Without Saving, and the last step of every close; a running save of the project is waited for.
void close_project(App& app, std::uint32_t project);
// Closes the project `pending_close` names once no save, unsaved change or text edit holds it.
void close_project_if_saved(App& app);

// Remove Project: refused with "Wait for the project to finish opening" while that path opens; the active
// project's path goes through the close; any other path leaves the tracked list at once.
[[nodiscard]] Status remove_tracked_project(App& app, const std::filesystem::path& path);

// Discard Changes of the whole project: its file read again on a job worker and installed in its place.
[[nodiscard]] Status revert_project(App& app, std::uint32_t project);
// The reload job body: "Cancelled" when the flag is set, the whole file read (context "read {}").
[[nodiscard]] Result<formats::omf_project::OmfProjectImport> reload_project_for_revert_job(
    const std::filesystem::path& path, const std::atomic<bool>& cancel, JobProgress& progress);

// The explorer's Discard Changes on a layer: asks for confirmation when the layer of a saved project has
// changes and no save or revert of the project runs.
void request_layer_discard(App& app, model::LayerId layer);
// Discard Layer Changes, refused while the project's save runs.
[[nodiscard]] Status discard_layer_changes(App& app, model::LayerId layer);

}  // namespace vantric::app::commands::projects
