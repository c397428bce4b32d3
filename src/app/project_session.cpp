/*
 * Manages the life of the loaded project: installing, dropping and switching it, numbering
 * documents, writing the session file and telling whether there are unsaved changes. Installing
 * takes a number, clears what belonged to the former project, puts the document in and only then
 * resets the interaction, refreshes the selection and saves the session. reset_interaction_state
 * is shared by installing, dropping and switching, since selections, picks and pending inputs
 * refer to one project's objects. Unsaved changes are judged from the design and from the datasets
 * measured against their saved baselines.
 */
#include "app/project_session.h"

#include <algorithm>
#include <limits>

#include "app/app_state.h"
#include "app/jobs/completions.h"
#include "app/config_dir.h"
#include "app/renderer_state.h"
#include "common/safe_file.h"
#include "app/selection_refresh.h"
#include "app/session_file.h"
#include "logging/activity.h"
#include "logging/log.h"

namespace vantric::app {
namespace {

constexpr std::string_view projects_log_target = "Vantric::app";

Status write_session(const App& app) {
    std::optional<std::filesystem::path> current;
    if (const auto* active = active_document(app); active && active->path) current = active->path;
    const auto path = VANTRIC_TRY(config_dir(session_file_entry));
    const auto text = VANTRIC_TRY(session_file_text(app.session.tracked_project_paths, current));
    VANTRIC_TRY(replace_file_atomically(path, text));
    return {};
}

// The size test is needed for removals: with 1, 2, 3 in the baseline and 1, 2 loaded, both lookups
// succeed. Revisions are left to any_revision_changed.
template <typename List, typename IdOf>
bool list_differs_from_baseline(const List& list, const DatasetBaseline& baseline, IdOf id_of) {
    if (list.size() != baseline.size()) return true;
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) {
        const std::uint64_t id = id_of(entry);
        return std::none_of(baseline.begin(), baseline.end(), [&](const auto& pair) { return pair.first == id; });
    });
}

template <typename List>
bool any_revision_changed(const List& list) {
    return std::any_of(list.begin(), list.end(), [](const auto& entry) { return entry.header.is_changed(); });
}

}  // namespace

// A failure ends in a warning and is not passed on, so callers carry on with the project change
// they have already made.
void save_session(const App& app) {
    if (auto written = write_session(app); !written) {
        // Only the outermost message: the system error below it stays out of the warning.
        logging::warn(projects_log_target, "Failed to save session: {}", written.error().message());
    }
}

// Reads the document numbers from session.projects, so it has to be called before that list is
// cleared.
void prune_closed_project_state(App& app) {
    // Jobs that read the closing project or its datasets are withdrawn; others (a project still opening, work
    // for another project) go on. The scene store is derived from the project, so the next refresh must
    // rebuild it even when the fingerprints match.
    for (const auto& project : app.session.projects) jobs::withdraw_project_jobs(app, project.document_number);
    app.items.scene_fingerprint_cache.reset();
    // A failed triangulation's record names objects of the closing project.
    app.dialogs.triangulation_failure.reset();
}

Status document_number_left(const App& app) {
    if (app.session.document_numbers_exhausted)
        return fail("Every project number of this run has been used; restart the program to open more projects");
    return {};
}

Result<std::uint32_t> take_document_number(App& app) {
    VANTRIC_TRY(document_number_left(app));
    ProjectSession& session = app.session;
    const std::uint32_t number = session.next_document_number;
    // The largest number, 4294967295, is still handed out, but the counter then stays put instead
    // of wrapping to 0. The flag makes the next call fail; without it the same number would be
    // given twice.
    if (number == std::numeric_limits<std::uint32_t>::max()) session.document_numbers_exhausted = true;
    else ++session.next_document_number;
    return number;
}

namespace {

void drop_project_datasets(App& app) {
    LoadedDatasets& datasets = app.datasets;
    datasets.triangulations.clear();
    datasets.block_models.clear();
    datasets.drill_holes.clear();
    datasets.point_clouds.clear();
    datasets.rasters.clear();
    datasets.current_triangulation.reset();
    datasets.current_block_model.reset();
    // The baselines go with the lists: left behind, they would make the five empty lists look like
    // removed datasets and the next project unsaved from the start.
    datasets.saved_baselines = SavedDatasetBaselines{};
}

// One project is loaded at a time: once one is installed, the opens still running for others are given up,
// and their paths are free again at once, so that they block no later open, switch or removal.
void give_up_other_opens(App& app) {
    ProjectSession& session = app.session;
    for (const auto& opening : session.opening_projects) opening.superseded->store(true);
    std::vector<jobs::JobId> withdrawn;
    std::erase_if(app.jobs.completions, [&](jobs::JobCompletion& entry) {
        const bool open = std::any_of(session.opening_projects.begin(), session.opening_projects.end(),
                                      [&](const auto& opening) { return opening.job == entry.job; });
        if (!open) return false;
        entry.cancel->store(true);
        withdrawn.push_back(entry.job);
        return true;
    });
    // The ids were only gathered during the erase, so that this call, which gets the whole App,
    // runs when the completion list is no longer being rearranged.
    for (const jobs::JobId id : withdrawn) jobs::cancel_pending_item(app, id);
    // Cleared last, because the erase above recognizes the completions to withdraw by the job ids
    // in opening_projects.
    session.opening_project_paths.clear();
    session.opening_projects.clear();
}

}  // namespace

void install_opened_project(App& app, model::ProjectDocument document) {
    // Taken before anything else is touched, so that when the numbers have run out the present
    // project, its datasets and the other opens stay as they are.
    auto number = take_document_number(app);
    if (!number) {
        logging::log_user_message(logging::MessageLevel::Warning, projects_log_target, "Could not install the project: {}",
                                  number.error().chain());
        return;
    }
    document.document_number = *number;
    prune_closed_project_state(app);
    give_up_other_opens(app);
    drop_project_datasets(app);
    model::apply_document_number(document.design, document.document_number);
    // The project starts with no layer loaded, so its objects do not count in scene_has_content
    // until their layers are in this set.
    document.loaded_layers.clear();
    document.object_hash_cache.clear();
    std::optional<std::filesystem::path> path = document.path;

    app.session.projects.clear();
    app.session.projects.push_back(std::move(document));
    app.session.active_project = 0;
    // Undo records name the replaced project's ids; none may reach the new one.
    model::clear_edit_history(app.edit_history);

    if (path) track_project_path(app, *path);
    reset_interaction_state(app);
    refresh_selection_state(app);
    save_session(app);
}

// Leaves the session with no project; the index is reset along with the list so that it does not
// point into an empty one. Unlike installing, it writes no session file.
void drop_loaded_project(App& app) {
    prune_closed_project_state(app);
    drop_project_datasets(app);
    app.session.projects.clear();
    app.session.active_project.reset();
    model::clear_edit_history(app.edit_history);
    reset_interaction_state(app);
    if (app.view.renderer) app.view.renderer->rebuild_scene_streams = true;
    refresh_selection_state(app);
    app.view.redraw_requested = true;
}

// Records id and revision of each dataset and returns them without storing them; the App's
// baselines change only if the caller assigns the result. The five lists are matched to the fields
// by position.
SavedDatasetBaselines snapshot_dataset_revisions(const App& app) {
    const auto pairs = [](const auto& list) {
        DatasetBaseline baseline;
        baseline.reserve(list.size());
        for (const auto& entry : list) baseline.emplace_back(entry.id.value, entry.header.revision);
        return baseline;
    };
    const LoadedDatasets& d = app.datasets;
    return SavedDatasetBaselines{pairs(d.triangulations), pairs(d.block_models), pairs(d.drill_holes),
                                 pairs(d.point_clouds), pairs(d.rasters)};
}

// The tool is put aside because the reset sets it to None. The reset runs before the index
// changes, so a pending move or text edit is ended while the former project is still active. The
// index is not checked here and has to name an entry of session.projects.
void switch_active_project_keeping_tool(App& app, std::size_t index) {
    const ToolKind tool = app.tools.active_tool;
    reset_interaction_state(app);
    app.tools.active_tool = tool;
    app.session.active_project = index;
    save_session(app);
}

bool activate_project_of_object(App& app, model::ObjectId id) {
    for (std::size_t i = 0; i < app.session.projects.size(); ++i) {
        if (!model::find_design_object(app.session.projects[i].design, id)) continue;
        // Returning here keeps the selection and picks, which a switch would clear.
        if (app.session.active_project == i) return true;
        switch_active_project_keeping_tool(app, i);
        if (app.view.renderer) app.view.renderer->rebuild_scene_streams = true;
        app.view.redraw_requested = true;
        return true;
    }
    return false;
}

void reset_interaction_state(App& app) {
    if (app.tools.pending_move) {
        // Moved out and emptied before the restore, so that the App shows no move in progress
        // while the originals go back.
        PendingMove move = std::move(*app.tools.pending_move);
        app.tools.pending_move.reset();
        restore_move_originals(app, move);
    }
    if (app.tools.text_edit) cancel_text_edit(app);
    app.items.selection.clear();
    app.items.hidden_items.clear();
    app.items.locked_items.clear();
    app.items.explicitly_locked_items.clear();
    app.items.locked_layers.clear();
    app.items.highlighted_items.clear();
    app.items.faded_items.clear();
    app.items.preview_items.clear();
    app.properties.design_objects.clear();
    app.session.active_layer.reset();
    app.session.active_layer_removed_by_step.reset();
    app.tools.active_tool = ToolKind::None;
    // Picks, previews and pending inputs name objects of the project they were made in.
    app.tools.tool_picks = ToolPicks{};
    clear_edit_tool_steps(app.tools.edit);
    app.tools.move_tool = MoveToolState{};
    app.tools.hovered_polyline.reset();
    app.tools.hovered_surfaces.clear();
    app.tools.circle_radius_entry.reset();
    app.dialogs.axis_value_dialog.reset();
    app.dialogs.pending_layer_deletion.reset();
    app.dialogs.pending_layer_discard.reset();
    app.dialogs.pending_selection_deletion.reset();
    app.dialogs.line_weight_edit.reset();
    app.dialogs.closed_polyline_pick = false;
    app.dialogs.picked_boundary.reset();
    app.dialogs.boundary_label.clear();
    app.tools.pending_move.reset();
    app.tools.text_edit.reset();
}

// The stored layer can be out of date, so it is reported only while the active project has it
// loaded and its design still contains it. A stale id yields nothing but is not cleared.
std::optional<model::LayerId> active_layer_id(const App& app) {
    if (!app.session.active_layer) return std::nullopt;
    const auto* active = active_document(app);
    if (!active || !active->loaded_layers.contains(*app.session.active_layer)) return std::nullopt;
    if (!model::find_design_layer(active->design, *app.session.active_layer)) return std::nullopt;
    return app.session.active_layer;
}

// An object counts only if its layer is loaded, whereas a dataset counts even when hidden. A
// project whose objects all lie in unloaded layers gives false when there are no datasets.
bool scene_has_content(const App& app) {
    for (const auto& project : app.session.projects) {
        for (const auto& object : project.design.objects)
            if (project.loaded_layers.contains(object.layer())) return true;
    }
    const LoadedDatasets& d = app.datasets;
    return !d.triangulations.empty() || !d.block_models.empty() || !d.drill_holes.empty() || !d.point_clouds.empty() ||
           !d.rasters.empty();
}

bool project_has_unsaved_changes(const App& app, std::uint32_t document_number) {
    const auto* active = active_document(app);
    if (!active || active->document_number != document_number) return false;
    if (model::project_is_dirty_cached(*active)) return true;
    if (any_revision_changed(app.datasets.triangulations) || any_revision_changed(app.datasets.block_models) ||
        any_revision_changed(app.datasets.drill_holes) || any_revision_changed(app.datasets.point_clouds) ||
        any_revision_changed(app.datasets.rasters))
        return true;
    // Reached only when no dataset reports an edit, which leaves those added or removed. With
    // point clouds 4 and 5 in the baseline and only 4 loaded, sizes 1 and 2 differ and the project
    // counts as unsaved.
    const LoadedDatasets& d = app.datasets;
    const auto& b = d.saved_baselines;
    return list_differs_from_baseline(d.triangulations, b.triangulations, [](const auto& e) { return e.id.value; }) ||
           list_differs_from_baseline(d.block_models, b.block_models, [](const auto& e) { return e.id.value; }) ||
           list_differs_from_baseline(d.drill_holes, b.drill_holes, [](const auto& e) { return e.id.value; }) ||
           list_differs_from_baseline(d.point_clouds, b.point_clouds, [](const auto& e) { return e.id.value; }) ||
           list_differs_from_baseline(d.rasters, b.rasters, [](const auto& e) { return e.id.value; });
}

}  // namespace vantric::app
