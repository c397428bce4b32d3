/*
 * Decides when an open project may be closed, dropped from the tracked list or put back to its
 * saved content. A close request either waits for a running save, asks through the confirmation,
 * or goes straight to close_project; the dialog state's pending_close carries the project number
 * between these steps. Reverting a project reads its file in a job and installs the result if the
 * content hash still matches, while a layer discard passes through a prompt to revert_layer.
 */
#include "app/commands/projects/project_closing.h"

#include <algorithm>
#include <utility>

#include "app/app_state.h"
#include "app/commands/projects/layer_reload.h"
#include "app/commands/projects/project_install.h"
#include "app/commands/projects/project_open.h"
#include "app/commands/projects/project_reading.h"
#include "app/commands/projects/project_saving.h"
#include "app/jobs/completions.h"
#include "app/project_session.h"
#include "app/view_navigation.h"
#include "common/utf8_text.h"
#include "formats/omf_project/omf_project_reader.h"
#include "logging/activity.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
using formats::omf_project::OmfProjectImport;
using logging::MessageLevel;

void show_close_confirmation(App& app, std::uint32_t project) {
    app.dialogs.pending_close = project;
    app.dialogs.close_confirmation_open = true;
    app.view.redraw_requested = true;
}

void clear_close_prompt(App& app) {
    app.dialogs.pending_close.reset();
    app.dialogs.close_confirmation_open = false;
}

// The close waits for the running save and happens when it succeeds.
void close_after_running_save(App& app, BackgroundSaveEntry& save) {
    // The entry must hold a ProjectSave, as those from running_project_save do here; std::get
    // throws for another alternative.
    std::get<save_kinds::ProjectSave>(save.kind).baseline.close_after_save = true;
    clear_close_prompt(app);
}

// Finishes a project revert on the interface thread. A failed read, a project closed meanwhile or
// changed content leaves the open project as it is.
void apply_project_reload_result(App& app, std::uint32_t project, std::uint64_t content_hash, const fs::path& path,
                                 Result<OmfProjectImport> result) {
    if (!result) {
        logging::log_user_message(MessageLevel::Warning, file_log_target, "Could not reload project from disk: {}",
                                  result.error().chain());
        return;
    }
    const model::ProjectDocument* open = open_project_numbered(app, project);
    if (!open) return;
    // Compares the content itself with the hash taken at the request, in addition to the change
    // counter given to the job as its source.
    if (model::hash_project_content(*open) != content_hash) {
        logging::log_user_message(MessageLevel::Warning, file_log_target,
                                  "Discard was cancelled because the project changed while the OMF was reloading");
        jobs::refuse_applied_result(app);
        return;
    }
    if (apply_opened_project(app, path, project_path_label(path), std::move(*result), true))
        logging::log_user_message(MessageLevel::Info, file_log_target, "Discarded changes: reloaded {}",
                                  to_valid_utf8(path.native()));
    else
        jobs::refuse_applied_result(app);
}

}  // namespace

void request_close_project(App& app, std::uint32_t number) {
    if (!open_project_numbered(app, number)) return;
    if (BackgroundSaveEntry* save = running_project_save(app, number)) {
        close_after_running_save(app, *save);
        logging::log_user_message(MessageLevel::Info, file_log_target, "Project will close after its current save finishes");
        return;
    }
    // An open text edit is tested separately, so it brings up the question even when the project
    // has no unsaved changes.
    if (project_has_unsaved_changes(app, number) || text_edit_concerns(app, number)) {
        show_close_confirmation(app, number);
        return;
    }
    close_project(app, number);
}

Status save_then_close_project(App& app, std::uint32_t number) {
    if (BackgroundSaveEntry* save = running_project_save(app, number)) {
        close_after_running_save(app, *save);
        return {};
    }
    // Set before the save begins, because close_project_if_saved finds the project through it. It
    // also stays set when the save cannot start, so the reopened confirmation still refers to this
    // project.
    app.dialogs.pending_close = number;
    if (auto started = begin_project_save(app, number, DialogWaiter::Close); !started) {
        app.dialogs.close_confirmation_open = true;
        return started;
    }
    // The confirmation steps aside while the save (or its Save As dialog) runs; a failure brings it back.
    app.dialogs.close_confirmation_open = false;
    // Closes at once if nothing is left to save. While a save is still running this call returns
    // early and leaves pending_close set for a later one.
    close_project_if_saved(app);
    return {};
}

// Can be called at any time: without a pending close, or while a save, unsaved changes or a text
// edit remain, it changes nothing.
void close_project_if_saved(App& app) {
    const std::optional<std::uint32_t> number = app.dialogs.pending_close;
    if (!number) return;
    if (project_save_running(app, *number)) return;
    if (project_has_unsaved_changes(app, *number)) return;
    if (open_project_numbered(app, *number) && text_edit_concerns(app, *number)) return;
    close_project(app, *number);
}

// Does not ask about unsaved changes, so callers must have settled that first. A running save
// still postpones the close.
void close_project(App& app, std::uint32_t number) {
    if (BackgroundSaveEntry* save = running_project_save(app, number)) {
        close_after_running_save(app, *save);
        logging::log_user_message(MessageLevel::Warning, file_log_target,
                                  "The project will close after its current save finishes");
        return;
    }
    model::ProjectDocument* project = open_project_numbered(app, number);
    if (!project) {
        clear_close_prompt(app);
        return;
    }
    // Withdrawn while the project is still there, before drop_loaded_project takes it away.
    jobs::withdraw_project_jobs(app, number);
    clear_close_prompt(app);
    // The postponed exit above leaves this flag set, so a close that follows the save still
    // removes the tracked entry. A project without a path has no entry to look for.
    if (app.dialogs.close_removes_project && project->path) {
        const fs::path path = *project->path;
        std::erase_if(app.session.tracked_project_paths, [&](const fs::path& tracked) { return paths_equal(tracked, path); });
    }
    app.dialogs.close_removes_project = false;
    drop_loaded_project(app);
    app.view.start_screen_dismissed = false;
    // Saved after both the tracked list and the open project have changed, so the stored session
    // reflects the two together.
    save_session(app);
    logging::log_user_message(MessageLevel::Info, file_log_target, "Closed project runtime id {}", number);
    if (app.view.renderer) {
        fit_view_after_load(app);
        app.view.redraw_requested = true;
    }
}

// Takes the path off the tracked list. For the active project this is done by closing it, so
// success may mean that the close is still waiting for an answer or a save.
Status remove_tracked_project(App& app, const fs::path& path) {
    if (is_project_path_open(app, path)) return fail("Wait for the project to finish opening");
    if (const model::ProjectDocument* active = active_document(app); active && active->path && paths_equal(*active->path, path)) {
        // Must be set before the request, which may run close_project immediately and read the
        // flag there.
        app.dialogs.close_removes_project = true;
        request_close_project(app, active->document_number);
        return {};
    }
    std::erase_if(app.session.tracked_project_paths, [&](const fs::path& tracked) { return paths_equal(tracked, path); });
    save_session(app);
    return {};
}

// The flag is looked at once, before reading starts; the read then reports over the full 0 to 1
// progress span.
Result<OmfProjectImport> reload_project_for_revert_job(const fs::path& path, const std::atomic<bool>& cancel,
                                                       JobProgress& progress) {
    if (cancel.load()) return fail("Cancelled");
    return read_project_archive(path, project_path_label(path), job_progress_span(progress, 0.0f, 1.0f));
}

Status revert_project(App& app, std::uint32_t number) {
    app.dialogs.pending_project_discard.reset();
    model::ProjectDocument* project = open_project_numbered(app, number);
    if (!project) return fail("The selected .omf is no longer open");
    if (project_save_running(app, number)) return fail("Wait for the project save to finish before discarding changes");
    if (active_document(app) == project) reset_interaction_state(app);
    if (!project->path) return fail("This project has never been saved, so there is nothing to revert to");

    // Hash and change counter are both taken after the interaction reset, so anything the reset
    // alters belongs to the baseline and does not count as a later change.
    const std::uint64_t content_hash = model::hash_project_content(*project);
    jobs::JobRequest<OmfProjectImport> request;
    request.label = std::string(project_reload_label);
    request.sources = {jobs::JobSource{jobs::JobSourceKind::ProjectDesign, number, project->design.change_counter}};
    request.work = [path = *project->path](const std::atomic<bool>& cancel, JobProgress& progress) {
        return reload_project_for_revert_job(path, cancel, progress);
    };
    // Captures the number and a copy of the path instead of the project pointer, which may no
    // longer be valid when the result arrives.
    request.apply = [number, content_hash, path = *project->path](App& a, Result<OmfProjectImport> result) {
        apply_project_reload_result(a, number, content_hash, path, std::move(result));
    };
    jobs::start_job(app, std::move(request), app.view.window);
    return {};
}

// Only prepares the prompt; discard_layer_changes does the work. A layer that is unknown,
// unchanged or in a project without a file is ignored silently.
void request_layer_discard(App& app, model::LayerId layer) {
    model::ProjectDocument* project = nullptr;
    for (auto& open : app.session.projects)
        if (model::find_design_layer(open.design, layer)) {
            project = &open;
            break;
        }
    if (!project || !project->path) return;
    if (!model::changed_layers_cached(*project).contains(layer)) return;
    const std::uint32_t number = project->document_number;
    if (project_save_running(app, number) || project_revert_running(app, number)) {
        logging::log_user_message(MessageLevel::Warning, file_log_target,
                                  "Wait for the project operation to finish before discarding changes");
        return;
    }
    // The lookup cannot be null here, since the loop chose this project by finding the same layer
    // in it.
    app.dialogs.pending_layer_discard = std::pair{layer, model::find_design_layer(project->design, layer)->name};
    app.view.redraw_requested = true;
}

Status discard_layer_changes(App& app, model::LayerId layer) {
    app.dialogs.pending_layer_discard.reset();
    // Running saves are checked here because revert_layer itself looks only for running layer and
    // project reloads.
    for (const auto& open : app.session.projects)
        if (model::find_design_layer(open.design, layer) && project_save_running(app, open.document_number))
            return fail("Wait for the project operation to finish before discarding changes");
    return revert_layer(app, layer);
}

}  // namespace vantric::app::commands::projects
