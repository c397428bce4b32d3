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

void forget_opening_path(App& app, const std::filesystem::path& path) {
    std::erase_if(app.session.opening_project_paths,
                  [&](const std::filesystem::path& opening) { return paths_equal(opening, path); });
}

void apply_open_result(App& app, const std::filesystem::path& path, Result<OmfProjectImport> result) {
    forget_opening_path(app, path);
    if (!result) {
        logging::log_user_message(logging::MessageLevel::Warning, file_log_target, "Could not open {}: {}",
                                  to_valid_utf8(path.native()), result.error().chain());
        return;
    }
    apply_opened_project(app, path, project_path_label(path), std::move(*result), false);
}

}  // namespace

bool is_project_path_open(const App& app, const std::filesystem::path& path) {
    const auto& opening = app.session.opening_project_paths;
    return std::any_of(opening.begin(), opening.end(),
                       [&](const std::filesystem::path& p) { return paths_equal(p, path); });
}

Result<OmfProjectImport> read_project_for_open_job(const std::filesystem::path& path, const std::atomic<bool>& cancel,
                                                   JobProgress& progress) {
    if (cancel.load()) return fail("Cancelled");
    set_progress_fraction(progress, 0.0);
    return read_project_archive(path, project_path_label(path), job_progress_span(progress, 0.1f, 0.8f));
}

void start_project_open_job(App& app, std::filesystem::path path, std::string_view label) {
    if (is_project_path_open(app, path)) return;
    app.session.opening_project_paths.push_back(path);

    jobs::JobRequest<OmfProjectImport> request;
    request.label = std::string(label);
    request.sources = {jobs::JobSource{jobs::JobSourceKind::ProjectWorkMarker, 0, 0}};
    request.work = [path](const std::atomic<bool>& cancel, JobProgress& progress) {
        return read_project_for_open_job(path, cancel, progress);
    };
    request.apply = [path](App& a, Result<OmfProjectImport> result) { apply_open_result(a, path, std::move(result)); };
    jobs::start_job(app, std::move(request), app.view.window);
}

Status switch_active_project(App& app, std::filesystem::path path) {
    if (const model::ProjectDocument* active = active_document(app);
        active && active->path && paths_equal(*active->path, path))
        return {};
    if (!app.session.opening_project_paths.empty()) return fail("Wait for the project to finish opening");
    return execute_file_operation(app, file_operations::SwitchProject{std::move(path)});
}

Status replace_project_without_saving(App& app) {
    app.dialogs.replace_dialog_open = false;
    if (!app.dialogs.held_replace_operation) return {};
    FileOperation held = std::move(*app.dialogs.held_replace_operation);
    app.dialogs.held_replace_operation.reset();
    app.dialogs.skip_replace_check_once = true;
    return execute_file_operation(app, std::move(held));
}

void cancel_project_replace(App& app) {
    app.dialogs.held_replace_operation.reset();
    app.dialogs.replace_dialog_open = false;
    app.view.redraw_requested = true;
}

}  // namespace vantric::app::commands::projects
