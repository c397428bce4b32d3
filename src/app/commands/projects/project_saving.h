// Saving the loaded project: the owned snapshot every project write takes on the interface thread, the safe
// project writer, the list of running saves and exports with its per-frame poll, and the commands that start
// a write (Save, Save As) or create a new project file at once.
//
// A save never blocks the interface: the snapshot is written on an I/O worker into a temporary file beside the
// target, which replaces the target only when it is complete. What a successful save records (the content
// fingerprint, the dataset revisions) is what the snapshot held when the save began, so an edit made while
// the file is written keeps the project changed.
//
// Interface thread, except the job body and `write_project_file`, which run on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/file_work.h"
#include "common/error.h"
#include "common/job_progress.h"
#include "formats/omf_project/project_writer.h"
#include "model/project_document.h"

namespace vantric::app {

struct App;

// The owned copy of the project and the loaded datasets that a project write consumes: the design store and
// the dataset records copied, their bulk data shared read-only with the running program.
struct ProjectSnapshot : formats::omf_project::ProjectWriteSnapshot {};

}  // namespace vantric::app

namespace vantric::app::commands::projects {

inline constexpr std::string_view unnamed_project_name = "Vantric project";

// The name without every trailing ".omf" (case-sensitive): "pit.omf.omf" gives "pit", ".omf" the empty name.
std::string strip_omf_extension(std::string_view name);

// The snapshot of the active project (absent design without one) and every loaded dataset. Refused with
// "Apply or discard the current text edit before saving this project" while a text edit is open on a
// project, and with "There is no open Vantric data to export" when there is nothing at all.
[[nodiscard]] Result<ProjectSnapshot> snapshot_project_for_write(App& app);

// Writes the snapshot over the target through a private temporary file beside it (a symbolic link is
// followed and its final file replaced); a failure leaves the target as it was and no temporary file. The
// writer's notices (content it could not keep) are returned.
[[nodiscard]] Result<std::vector<std::string>> write_project_file(const ProjectSnapshot& snapshot,
                                                                  const std::filesystem::path& target,
                                                                  const ProgressSpan& progress);

// "Saving {}" for a project save, "Exporting {}…" for an OMF export, "Exporting {}" for the other exports; the target's file name, or "project.omf"
// when it is not a plain name in UTF-8.
std::string save_job_label(const BackgroundSaveKind& kind, const std::filesystem::path& target);

// An error whose message is exactly the text.
Error error_from_owned_text(std::string text);

// The open project with that runtime id, or null.
model::ProjectDocument* open_project_numbered(App& app, std::uint32_t project);

// The running save of that project, if any.
BackgroundSaveEntry* running_project_save(App& app, std::uint32_t project);
bool project_save_running(const App& app, std::uint32_t project);
// Whether a revert of the project (whole or one layer) is still being read.
bool project_revert_running(const App& app, std::uint32_t project);
// Whether a text edit is open that belongs to that project: the project holding the edited text object, or
// the active project when none holds it.
bool text_edit_concerns(const App& app, std::uint32_t project);

// The body of a background write, run on an I/O worker; an exception it throws becomes its error.
using BackgroundWrite = std::move_only_function<Status(const ProgressSpan&)>;

// Registers the write's pending item and entry and sends the body to the I/O workers. The job always runs to
// its end; its result is handled by `poll_save_worker`.
void start_background_write(App& app, BackgroundSaveKind kind, std::filesystem::path target, BackgroundWrite write);
// The same for a project save of the snapshot.
void start_project_save_job(App& app, BackgroundSaveKind kind, ProjectSnapshot snapshot, std::filesystem::path target);

// Once a frame: handles every write whose result arrived (or whose worker ended without one) in start order,
// then closes, replaces or exits what waited for it.
void poll_save_worker(App& app);

// Save: success with false only when the Save As dialog had to be opened (the project was never saved). A
// clean project, or none, writes nothing. `waiter` is the flow that a Save As dialog would hold up.
[[nodiscard]] Result<bool> save_active_project(App& app, DialogWaiter waiter = DialogWaiter::None);
// Starts the save of the project, or what must come first (the Save As dialog, the OMF rewrite question); a
// second save while one runs is absorbed.
[[nodiscard]] Status begin_project_save(App& app, std::uint32_t project, DialogWaiter waiter = DialogWaiter::None);
// Queues the Save As dialog; its refusals are logged as warnings.
void request_save_project_as(App& app, std::uint32_t project, DialogWaiter waiter = DialogWaiter::None);
// The refusal of a Save As target for the project at that index, if any.
std::optional<Error> check_save_as_target(const App& app, std::size_t index, const std::filesystem::path& target);

// The two file operations: an empty project written at once and installed; the project saved under a new file.
[[nodiscard]] Status create_project_at(App& app, std::filesystem::path path);
[[nodiscard]] Status save_project_as(App& app, std::filesystem::path path, std::uint32_t project);

}  // namespace vantric::app::commands::projects
