// What the dataset imports and the dataset commands share: starting one file's read as a job whose result
// goes into the project that was active when it started (or is discarded as stale), remembering what a
// running import reads so that the same source is not read twice at once, and the common steps after a
// dataset joins or leaves the scene.
//
// Interface thread only, except the read functions, which run on a job worker.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/jobs/completions.h"
#include "common/error.h"
#include "model/item_refs.h"

namespace vantric::app::commands::datasets {

// A file's name as progress labels show it: the last component of the path, invalid UTF-8 replaced.
std::string display_file_name(const std::filesystem::path& path);

// A path as messages show it, invalid UTF-8 replaced.
std::string path_display_text(const std::filesystem::path& path);

// The name a dataset read from the path asks for: the file's stem (a leading dot starts no extension), invalid
// UTF-8 replaced, or `fallback` when that is blank.
std::string file_stem_name(const std::filesystem::path& path, std::string_view fallback);

// True when the path names an existing regular file (symbolic links followed).
bool names_regular_file(const std::filesystem::path& path);

// Whether an import of that kind still reads this path (compared component by component) or this source.
bool import_running(const App& app, RunningImport::Kind kind, const std::filesystem::path& path);
bool drill_hole_import_running(const App& app, const model::drill_hole::DrillHoleSource& source);

// The message of an import asked for while no project is open.
inline constexpr const char* no_project_for_import = "Create or open a project before importing, drawing, or generating data";

// A progress record the job's own record stands behind, for readers that take a shared one; valid while the
// read runs, which is all such a reader keeps it for.
std::shared_ptr<JobProgress> borrowed_progress(JobProgress& progress);

template <typename T>
struct DatasetImport {
    RunningImport running;  // the kind and what is read; the job id is filled in
    std::string label;      // the pending item's label, "Loading {}"
    // Runs on a job worker.
    std::move_only_function<Result<T>(JobProgress& progress)> read;
    // Runs on the interface thread with the job's result, once, while the project it was started for is
    // still open; its pending item ends after it returns.
    std::function<void(App& app, jobs::JobId job, Result<T> result)> apply;
};

// Registers the pending item, submits the read to the job workers and registers its completion, with the
// active project as the place its result goes to. Fails without an active project.
template <typename T>
Result<jobs::JobId> start_dataset_import(App& app, DatasetImport<T> import);

// Takes the key out of the selection, the hidden set, the lock sets and the tools' item sets. Block models
// keep an explicit lock (`keep_explicit_lock`), so that loading one again finds it locked as before.
void forget_item_key(App& app, model::ItemKey key, bool keep_explicit_lock = false);

// Marks the active project changed.
void mark_active_project_changed(App& app);

// Makes the next frame recompute the visible extents (the renderer's cached scene bounds) and draw again.
void refresh_scene_bounds(App& app);

// Flips the visibility of the entry of `list` with this id, raises its revision and marks the project
// changed; false (and nothing changed) when no entry has the id.
template <typename List, typename Id>
bool toggle_visibility_in(App& app, List& list, Id id) {
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.id == id; });
    if (found == list.end()) return false;
    found->visible = !found->visible;
    found->header.revision += 1;
    mark_active_project_changed(app);
    return true;
}

// Fits the view to the scene when a dataset arrived in a scene that showed nothing before.
void fit_view_if_first(App& app, bool scene_had_content);

// Forgets the running imports that have ended.
void prune_running_imports(App& app);

template <typename T>
Result<jobs::JobId> start_dataset_import(App& app, DatasetImport<T> import) {
    const model::ProjectDocument* target = active_document(app);
    if (!target) return fail(no_project_for_import);
    prune_running_imports(app);
    // The id is known only once the job is registered; the apply step needs it to end its pending item
    // itself (before installing, as a loader does).
    auto job_cell = std::make_shared<jobs::JobId>(0);
    jobs::JobRequest<T> request{
        import.label,
        {jobs::JobSource{jobs::JobSourceKind::ImportTarget, target->document_number, 0}},
        [read = std::move(import.read)](const std::atomic<bool>&, JobProgress& progress) mutable {
            return read(progress);
        },
        [apply = std::move(import.apply), job_cell](App& a, Result<T> result) {
            apply(a, *job_cell, std::move(result));
        },
        jobs::PoolChoice::Jobs,
    };
    const jobs::JobId id = jobs::start_job<T>(app, std::move(request), app.view.window);
    *job_cell = id;
    import.running.job = id;
    app.jobs.running_imports.push_back(std::move(import.running));
    return id;
}

}  // namespace vantric::app::commands::datasets
