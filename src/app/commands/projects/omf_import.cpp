/*
 * Carries a list of archive paths through a background job into the active project.
 * start_omf_import ties the job to the project's number, read_omf_import_job turns each path into
 * a named record on the worker, and apply_omf_import_result logs an error or passes the whole
 * batch to apply_omf_merge.
 */
#include "app/commands/projects/omf_import.h"

#include <algorithm>
#include <utility>

#include "app/app_state.h"
#include "app/commands/projects/project_install.h"
#include "app/commands/projects/project_reading.h"
#include "app/jobs/completions.h"
#include "logging/activity.h"

namespace vantric::app::commands::projects {

Result<std::vector<ImportedOmfProject>> read_omf_import_job(const std::vector<std::filesystem::path>& paths,
                                                            const std::atomic<bool>& cancel, JobProgress& progress) {
    std::vector<ImportedOmfProject> records;
    records.reserve(paths.size());
    // Kept at 1 or more so that the divisions below have a nonzero divisor. With four files, the
    // third (i = 2) starts at 0.5 and gets a width of 0.75 - 0.5 = 0.25.
    const float n = static_cast<float>(std::max<std::size_t>(paths.size(), 1));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (cancel.load()) return fail("Cancelled");
        const float start = static_cast<float>(i) / n;
        // The clamp keeps float rounding from producing a negative width.
        const float width = std::max(static_cast<float>(i + 1) / n - start, 0.0f);
        std::string name = project_path_label(paths[i]);
        auto content = VANTRIC_TRY(read_project_archive(paths[i], name, job_progress_span(progress, start, width)));
        records.push_back(ImportedOmfProject{std::move(name), std::move(content)});
    }
    return records;
}

void apply_omf_import_result(App& app, Result<std::vector<ImportedOmfProject>> result) {
    if (!result) {
        logging::log_user_message(logging::MessageLevel::Warning, omf_log_target, "OMF import failed: {}",
                                  result.error().chain());
        return;
    }
    apply_omf_merge(app, std::move(*result));
}

void start_omf_import(App& app, std::vector<std::filesystem::path> paths) {
    if (paths.empty()) return;
    const model::ProjectDocument* target = active_document(app);
    if (!target) return;
    jobs::JobRequest<std::vector<ImportedOmfProject>> request;
    request.label = std::string(omf_import_label);
    request.sources = {jobs::JobSource{jobs::JobSourceKind::Project, target->document_number, 0}};
    // The closure owns the paths and holds no reference to the app, because it runs on a worker
    // after this function has returned.
    request.work = [paths = std::move(paths)](const std::atomic<bool>& cancel, JobProgress& progress) {
        return read_omf_import_job(paths, cancel, progress);
    };
    request.apply = [](App& a, Result<std::vector<ImportedOmfProject>> result) {
        apply_omf_import_result(a, std::move(result));
    };
    jobs::start_job(app, std::move(request), app.view.window);
}

}  // namespace vantric::app::commands::projects
