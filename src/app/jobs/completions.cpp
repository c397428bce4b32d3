/*
 * Keeps the list of background jobs whose results are still awaited. Each frame,
 * poll_job_completions runs every entry's callback; a ResultDelivery receives the result, checks
 * its sources with discard_if_stale and applies it, and an entry that is done leaves the list and
 * closes its pending item. The withdraw functions are the other way out: they set the cancel flag
 * and drop the entry unpolled. The list has no lock; only job_failure is called from workers.
 */
#include "app/jobs/completions.h"

#include <algorithm>

#include "app/app_state.h"
#include "common/error.h"

namespace vantric::app::jobs {

std::vector<JobCompletion>& app_completions(App& app) { return app.jobs.completions; }

// ResultDelivery::poll clears this flag before and after each apply, so a refusal marks only the
// delivery being applied.
bool& applied_result_refused(App& app) { return app.jobs.applied_result_refused; }

void refuse_applied_result(App& app) { app.jobs.applied_result_refused = true; }

// Rethrowing recovers the type behind the pointer, so `failure` must not be null. A std::exception
// keeps its message under the added context; anything else has no text to keep.
Error job_failure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return Error(e.what()).context("the background task failed");
    } catch (...) {
        return Error("the background task failed");
    }
}

void report_missing_result(const std::string& label) {
    logging::log_user_message(logging::MessageLevel::Error, jobs_log_target,
                              "Background task '{}' ended without a result", label);
}

void report_stale_result(const std::string& label) {
    logging::log_user_message(logging::MessageLevel::Warning, jobs_log_target,
                              "Discarded stale background result for '{}' because a source changed or closed", label);
}

namespace {

template <typename List, typename Id>
bool holds_id(const List& list, std::uint64_t value) {
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.id == Id{value}; });
}

bool source_is_valid(const App& app, const JobSource& source) {
    const LoadedDatasets& d = app.datasets;
    const auto& projects = app.session.projects;
    switch (source.kind) {
        case JobSourceKind::LoadedTriangulation:
            return holds_id<decltype(d.triangulations), model::TriangulationId>(d.triangulations, source.value);
        case JobSourceKind::LoadedPointCloud:
            return holds_id<decltype(d.point_clouds), model::PointCloudId>(d.point_clouds, source.value);
        case JobSourceKind::LoadedBlockModel:
            return holds_id<decltype(d.block_models), model::BlockModelId>(d.block_models, source.value);
        case JobSourceKind::DrillHoleCollection:
            return holds_id<decltype(d.drill_holes), model::DrillHoleId>(d.drill_holes, source.value);
        // Any change of the counter makes the result stale: a job started at counter 7 is refused
        // once the design stands at 8, whatever the edit touched.
        case JobSourceKind::ProjectDesign:
            return std::any_of(projects.begin(), projects.end(), [&](const model::ProjectDocument& project) {
                return project.document_number == source.project && project.design.change_counter == source.value;
            });
        case JobSourceKind::Project:
        case JobSourceKind::ImportTarget:
            return std::any_of(projects.begin(), projects.end(),
                               [&](const model::ProjectDocument& project) { return project.document_number == source.project; });
        case JobSourceKind::ProjectWorkMarker:
            return true;
    }
    return false;
}

template <typename Withdraw>
void withdraw_if(App& app, Withdraw&& withdraw) {
    std::vector<JobId> withdrawn;
    std::erase_if(app.jobs.completions, [&](JobCompletion& entry) {
        if (!withdraw(entry)) return false;
        // A job not yet begun sees the flag and skips its work; a running one stops only where its
        // work checks it.
        entry.cancel->store(true);
        withdrawn.push_back(entry.job);
        return true;
    });
    for (const JobId id : withdrawn) cancel_pending_item(app, id);
}

}  // namespace

// True means the result may be applied: ResultDelivery::poll discards on false.
bool discard_if_stale(const App& app, const std::vector<JobSource>& sources) {
    return std::all_of(sources.begin(), sources.end(), [&](const JobSource& s) { return source_is_valid(app, s); });
}

void poll_job_completions(App& app) {
    if (app.jobs.completions.empty()) return;
    // Moved out because a callback may start jobs, and their push_back into the App's list would
    // invalidate a loop running over it.
    std::vector<JobCompletion> entries = std::move(app.jobs.completions);
    app.jobs.completions.clear();
    std::vector<JobCompletion> kept;
    kept.reserve(entries.size());
    for (auto& entry : entries) {
        if (entry.callback->poll(app)) {
            finish_pending_item(app, entry.job, false, entry.callback->outcome());
            app.view.redraw_requested = true;
        } else {
            kept.push_back(std::move(entry));
        }
    }
    // Jobs that the handlers started meanwhile come after the ones still waiting.
    for (auto& added : app.jobs.completions) kept.push_back(std::move(added));
    // With A, B and C waiting, if B ends and its handler starts D, the list becomes A, C, D.
    app.jobs.completions = std::move(kept);
}

// A job whose work has ended but whose result is not yet applied still counts. A job with only a
// Project source is not found.
bool has_running_operation(const App& app, std::string_view label, std::uint32_t project) {
    return std::any_of(app.jobs.completions.begin(), app.jobs.completions.end(), [&](const JobCompletion& entry) {
        return entry.label == label && std::any_of(entry.sources.begin(), entry.sources.end(), [&](const JobSource& s) {
                   return s.kind == JobSourceKind::ProjectDesign && s.project == project;
               });
    });
}

bool file_writing_job_running(const App& app) {
    return std::any_of(app.jobs.completions.begin(), app.jobs.completions.end(),
                       [](const JobCompletion& entry) { return entry.writes_file; });
}

// Kind and id must match in the same source, as the number alone does not tell triangulation 5
// from point cloud 5.
void withdraw_jobs_reading(App& app, JobSourceKind kind, std::uint64_t id) {
    withdraw_if(app, [&](const JobCompletion& entry) {
        return std::any_of(entry.sources.begin(), entry.sources.end(),
                           [&](const JobSource& s) { return s.kind == kind && s.value == id; });
    });
}

void withdraw_project_design_jobs(App& app, std::uint32_t project) {
    withdraw_if(app, [&](const JobCompletion& entry) {
        return std::any_of(entry.sources.begin(), entry.sources.end(), [&](const JobSource& s) {
            return (s.kind == JobSourceKind::ProjectDesign || s.kind == JobSourceKind::Project) && s.project == project;
        });
    });
}

void withdraw_project_jobs(App& app, std::uint32_t project) {
    // One project is open at a time, so every loaded dataset is the closing project's.
    withdraw_if(app, [&](const JobCompletion& entry) {
        return std::any_of(entry.sources.begin(), entry.sources.end(), [&](const JobSource& s) {
            switch (s.kind) {
                case JobSourceKind::ProjectDesign:
                case JobSourceKind::Project: return s.project == project;
                case JobSourceKind::ProjectWorkMarker:
                case JobSourceKind::ImportTarget: return false;
                // The dataset kinds. A kind added to the enum without its own case lands here too
                // and is withdrawn with whichever project closes.
                default: return true;
            }
        });
    });
}

}  // namespace vantric::app::jobs
