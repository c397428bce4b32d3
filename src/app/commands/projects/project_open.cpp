/*
 * Reads a project file on a job worker, installs it in place of the open project, and carries out
 * or drops a replacement that waits for confirmation. The session keeps two lists in step, the
 * paths being opened and the jobs with their superseded flags: entry i of one belongs to entry i
 * of the other, so they grow and shrink together. A path stays listed from the start of its open
 * until the apply step removes it, before the result is installed or its failure logged.
 */
#include "app/commands/projects/project_open.h"

#include <algorithm>
#include <utility>

#include "app/app_state.h"
#include "app/commands/projects/file_operations.h"
#include "app/commands/projects/project_install.h"
#include "app/commands/projects/project_reading.h"
#include "app/jobs/completions.h"
#include "app/project_session.h"
#include "common/utf8_text.h"
#include "formats/omf_project/omf_project_reader.h"
#include "logging/activity.h"

namespace vantric::app::commands::projects {
namespace {

using formats::omf_project::OmfProjectImport;

// The entry is found by the identity of the shared flag, not by path or flag value, as the
// position may have shifted since the job started. Both lists lose the same index; an unknown flag
// changes nothing.
void forget_opening_path(App& app, const std::shared_ptr<std::atomic<bool>>& superseded) {
    auto& paths = app.session.opening_project_paths;
    auto& opening = app.session.opening_projects;
    for (std::size_t i = 0; i < opening.size() && i < paths.size(); ++i) {
        if (opening[i].superseded != superseded) continue;
        paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(i));
        opening.erase(opening.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// The path is freed before the result is looked at, so a failed open can be tried again at once
// and a finished one no longer blocks a switch.
void apply_open_result(App& app, const std::filesystem::path& path, const std::shared_ptr<std::atomic<bool>>& superseded,
                       Result<OmfProjectImport> result) {
    // An open given up for another project's install has already freed its path; its result is dropped.
    if (superseded->load()) return;
    forget_opening_path(app, superseded);
    if (!result) {
        logging::log_user_message(logging::MessageLevel::Warning, file_log_target, "Could not open {}: {}",
                                  to_valid_utf8(path.native()), result.error().chain());
        return;
    }
    if (!apply_opened_project(app, path, project_path_label(path), std::move(*result), false))
        jobs::refuse_applied_result(app);
}

}  // namespace

// Saves without a target are passed over, so an empty path never matches one of them.
bool is_project_path_open(const App& app, const std::filesystem::path& path) {
    const auto& opening = app.session.opening_project_paths;
    const auto& writing = app.jobs.running_saves;
    return std::any_of(opening.begin(), opening.end(),
                       [&](const std::filesystem::path& p) { return paths_equal(p, path); }) ||
           std::any_of(writing.begin(), writing.end(),
                       [&](const BackgroundSaveEntry& save) { return !save.target.empty() && paths_equal(save.target, path); });
}

Result<OmfProjectImport> read_project_for_open_job(const std::filesystem::path& path, const std::atomic<bool>& cancel,
                                                   JobProgress& progress) {
    if (cancel.load()) return fail("Cancelled");
    set_progress_fraction(progress, 0.0);
    return read_project_archive(path, project_path_label(path), job_progress_span(progress, 0.1f, 0.8f));
}

void start_project_open_job(App& app, std::filesystem::path path, std::string_view label) {
    if (is_project_path_open(app, path)) return;
    // One flag with three holders: the worker checks it before reading, the apply step before
    // installing, and the session entry lets others set it.
    auto superseded = std::make_shared<std::atomic<bool>>(false);
    app.session.opening_project_paths.push_back(path);

    jobs::JobRequest<OmfProjectImport> request;
    request.label = std::string(label);
    request.sources = {jobs::JobSource{jobs::JobSourceKind::ProjectWorkMarker, 0, 0}};
    request.work = [path, superseded](const std::atomic<bool>& cancel, JobProgress& progress) -> Result<OmfProjectImport> {
        if (superseded->load()) return fail("Cancelled");
        return read_project_for_open_job(path, cancel, progress);
    };
    request.apply = [path, superseded](App& a, Result<OmfProjectImport> result) {
        apply_open_result(a, path, superseded, std::move(result));
    };
    const jobs::JobId job = jobs::start_job(app, std::move(request), app.view.window);
    app.session.opening_projects.push_back({std::move(superseded), job});
}

// The path comparison comes first, so choosing the active project again succeeds even while
// another open runs.
Status switch_active_project(App& app, std::filesystem::path path) {
    if (const model::ProjectDocument* active = active_document(app);
        active && active->path && paths_equal(*active->path, path))
        return {};
    if (!app.session.opening_project_paths.empty()) return fail("Wait for the project to finish opening");
    return execute_file_operation(app, file_operations::SwitchProject{std::move(path)});
}

Status replace_project_without_saving(App& app) {
    app.dialogs.replace_dialog_open = false;
    app.exit_flow.replace_after_save = false;
    if (!app.exit_flow.held_replace_operation) return {};
    // Moved out and cleared before it runs, so that an operation the executor holds anew is not
    // wiped afterwards.
    FileOperation held = std::move(*app.exit_flow.held_replace_operation);
    app.exit_flow.held_replace_operation.reset();
    app.exit_flow.skip_replace_check_once = true;
    return execute_file_operation(app, std::move(held));
}

// The skip flag goes too; left set, it would let a later replacement pass without its question.
void cancel_project_replace(App& app) {
    app.exit_flow.held_replace_operation.reset();
    app.dialogs.replace_dialog_open = false;
    app.exit_flow.replace_after_save = false;
    app.exit_flow.skip_replace_check_once = false;
    app.view.redraw_requested = true;
}

}  // namespace vantric::app::commands::projects
