/*
 * Helps dataset imports turn paths into names, spot a source that is already being read, and
 * update app state once a dataset joins or leaves the scene. The duplicate checks share
 * `app.jobs.running_imports`, whose entries can outlive their jobs, so each check also looks the
 * job id up in `running_job_ids`. The scene helpers work without a renderer.
 */
#include "app/commands/datasets/dataset_imports.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/interaction_seams.h"
#include "app/renderer_state.h"
#include "app/view_navigation.h"
#include "common/utf8_text.h"

namespace vantric::app::commands::datasets {

std::string display_file_name(const std::filesystem::path& path) {
    return to_valid_utf8(path.filename().native());
}

std::string path_display_text(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

std::string file_stem_name(const std::filesystem::path& path, std::string_view fallback) {
    // Only the last extension goes: "pit.v2.dxf" gives "pit.v2". A path ending in a separator has
    // an empty filename and so takes the fallback.
    std::string stem = to_valid_utf8(path.filename().stem().native());
    if (trim_unicode_whitespace(stem).empty()) return std::string(fallback);
    return stem;
}

// A failed `stat`, for whatever reason, counts as no file.
bool names_regular_file(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

bool still_running(const App& app, const RunningImport& import) {
    return app.jobs.running_job_ids.contains(import.job);
}

}  // namespace

void prune_running_imports(App& app) {
    std::erase_if(app.jobs.running_imports, [&](const RunningImport& import) { return !still_running(app, import); });
}

bool import_running(const App& app, RunningImport::Kind kind, const std::filesystem::path& path) {
    return std::any_of(app.jobs.running_imports.begin(), app.jobs.running_imports.end(), [&](const RunningImport& i) {
        return i.kind == kind && still_running(app, i) && paths_equal(i.path, path);
    });
}

bool drill_hole_import_running(const App& app, const model::drill_hole::DrillHoleSource& source) {
    return std::any_of(app.jobs.running_imports.begin(), app.jobs.running_imports.end(), [&](const RunningImport& i) {
        // The optional source is tested before it is dereferenced, so an entry without one never
        // matches.
        return i.kind == RunningImport::Kind::DrillHoles && still_running(app, i) && i.drill_hole_source &&
               *i.drill_hole_source == source;
    });
}

std::shared_ptr<JobProgress> borrowed_progress(JobProgress& progress) {
    // An aliasing pointer that owns nothing: the job holds the record for as long as the read runs.
    return std::shared_ptr<JobProgress>(std::shared_ptr<JobProgress>(), &progress);
}

void forget_item_key(App& app, model::ItemKey key, bool keep_explicit_lock) {
    ItemState& items = app.items;
    items.selection.erase(key);
    items.hidden_items.erase(key);
    items.locked_items.erase(key);
    // `locked_items` loses the key either way; `keep_explicit_lock` spares only this set.
    if (!keep_explicit_lock) items.explicitly_locked_items.erase(key);
    items.highlighted_items.erase(key);
    items.faded_items.erase(key);
    items.preview_items.erase(key);
}

void mark_active_project_changed(App& app) {
    model::mark_project_changed(app.session.projects, app.session.active_project);
}

void refresh_scene_bounds(App& app) {
    if (app.view.renderer) app.view.renderer->view_bounds.reset();
    app.view.redraw_requested = true;
}

// `scene_had_content` must be read before the dataset is added, as the new entry could itself
// count as content and the fit would then be skipped.
void fit_view_if_first(App& app, bool scene_had_content) {
    if (scene_had_content || !app.view.renderer) return;
    fit_view_after_load(app);
    app.view.redraw_requested = true;
}

}  // namespace vantric::app::commands::datasets
