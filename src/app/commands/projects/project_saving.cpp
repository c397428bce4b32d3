/*
 * Writes projects and exports in the background, then settles what each finished write means for
 * the open project. A save fingerprints the project, takes a snapshot and goes through
 * start_background_write, which lists it in running_saves and submits it to the I/O pool; the
 * worker works from the snapshot and answers through a one-shot channel. poll_save_worker collects
 * the answers, updates the saved state and resumes the close, replacement or exit that waited.
 * Until its answer is collected, a write counts as running and keeps its project and target path
 * busy.
 */
#include "app/commands/projects/project_saving.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/app_state.h"
#include "app/commands/design/move_tool.h"
#include "app/commands/projects/design_documents.h"
#include "app/commands/projects/file_dialogs.h"
#include "app/commands/projects/file_operations.h"
#include "app/commands/projects/layer_reload.h"
#include "app/commands/projects/project_closing.h"
#include "app/commands/projects/project_install.h"
#include "app/commands/projects/project_open.h"
#include "app/exit_flow.h"
#include "app/jobs/completions.h"
#include "app/jobs/job_runner.h"
#include "app/project_session.h"
#include "app/window_handler.h"
#include "common/safe_file.h"
#include "common/panic.h"
#include "common/utf8_text.h"
#include "logging/activity.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
using logging::MessageLevel;

std::string shown(const fs::path& path) { return to_valid_utf8(path.native()); }

std::optional<std::size_t> project_index(const App& app, std::uint32_t number) {
    for (std::size_t i = 0; i < app.session.projects.size(); ++i)
        if (app.session.projects[i].document_number == number) return i;
    return std::nullopt;
}

// The file stem of the last component when it is a plain name in UTF-8, else the unnamed project's name.
std::string project_name_for_path(const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return std::string(unnamed_project_name);
    // Only the last extension is cut: "pit.v2.omf" gives "pit.v2".
    const std::string stem = name.stem().native();
    if (stem.empty() || !is_valid_utf8(stem)) return std::string(unnamed_project_name);
    return stem;
}

// Stores the revision captured when the save began, not the present one. If revision 4 was
// captured and the dataset has reached 5 since, 4 is stored and the two still differ. A dataset
// removed in the meantime matches nothing and is skipped.
template <typename List>
void apply_saved_revisions(List& list, const DatasetBaseline& pairs) {
    for (const auto& [id, revision] : pairs)
        for (auto& entry : list)
            if (entry.id.value == id) entry.header.saved_revision = revision;
}

// What the handlers of one poll ask for. It is acted on once, after the loop, when running_saves
// is complete again.
struct PollMarks {
    bool check_close = false;
    bool replace_ready = false;
};

// A save whose project has gone (closed or replaced) is not reported: the file was written all the same.
void finish_save(App& app, BackgroundSaveEntry& entry, PollMarks& marks) {
    jobs::finish_pending_item(app, entry.job, false);
    app.view.redraw_requested = true;
    if (const auto* mesh = std::get_if<save_kinds::TriangulationExport>(&entry.kind)) {
        logging::log_user_message(MessageLevel::Info, file_log_target, "Exported triangulation '{}' to {}", mesh->name,
                                  shown(entry.target));
        return;
    }
    if (const auto* dxf = std::get_if<save_kinds::DxfExport>(&entry.kind)) {
        logging::log_user_message(MessageLevel::Info, file_log_target, "Exported {} to DXF: {}", dxf->description,
                                  shown(entry.target));
        return;
    }
    if (std::holds_alternative<save_kinds::OmfExport>(entry.kind)) {
        logging::log_user_message(MessageLevel::Info, omf_log_target, "Exported project to {}", shown(entry.target));
        return;
    }
    // The three export kinds have returned above, so only a project save gets here; std::get would
    // throw on another kind. Exports leave the saved state alone.
    const SaveBaseline& baseline = std::get<save_kinds::ProjectSave>(entry.kind).baseline;
    model::ProjectDocument* project = open_project_numbered(app, baseline.project);
    if (!project) return;

    LoadedDatasets& d = app.datasets;
    const SavedDatasetBaselines& revisions = baseline.dataset_revisions;
    apply_saved_revisions(d.triangulations, revisions.triangulations);
    apply_saved_revisions(d.block_models, revisions.block_models);
    apply_saved_revisions(d.drill_holes, revisions.drill_holes);
    apply_saved_revisions(d.point_clouds, revisions.point_clouds);
    apply_saved_revisions(d.rasters, revisions.rasters);
    d.saved_baselines = revisions;

    // The file now holds only what this program writes.
    project->rewrite_warnings.clear();
    project->rewrite_confirmed = false;
    // A previous name is present just for Save As. Only now, with the file written, does the
    // project take its new path and name.
    const bool save_as = baseline.previous_name.has_value();
    if (save_as) {
        project->path = entry.target;
        project->design.name = project_name_for_path(entry.target);
        logging::log_user_message(MessageLevel::Info, file_log_target, "Saved project as: {}", shown(entry.target));
    } else {
        logging::log_user_message(MessageLevel::Info, file_log_target, "Saved project: {}", shown(entry.target));
    }
    // These hashes describe the content when the save began, so edits made while it ran still
    // differ from them. Both caches were worked out against the former hashes and have to be
    // dropped with them.
    project->saved_content_hash = baseline.content_hash;
    project->saved_layer_hashes = baseline.layer_hashes;
    project->saved_generation += 1;
    project->dirty_cache.reset();
    project->changed_layers_cache.reset();

    const std::uint32_t number = project->document_number;
    if (save_as) track_project_path(app, entry.target);
    save_session(app);
    const auto* active = active_document(app);
    // The held replacement may go ahead only if the project just saved is still the active one; a
    // finished save of another project does not release it.
    if (app.exit_flow.replace_after_save && active && active->document_number == number) marks.replace_ready = true;
    if (baseline.close_after_save) app.dialogs.pending_close = number;
    marks.check_close = true;
}

// What a failed or lost save of a project means for the close that waited for it.
void return_waiting_close(App& app, const BackgroundSaveEntry& entry, PollMarks& marks) {
    // Only a save that a close waited for, of a project still open, brings the close confirmation
    // back. Exports and plain saves leave the dialogs as they are.
    const auto* save = std::get_if<save_kinds::ProjectSave>(&entry.kind);
    if (!save || !save->baseline.close_after_save || !open_project_numbered(app, save->baseline.project)) return;
    app.dialogs.pending_close = save->baseline.project;
    app.dialogs.close_confirmation_open = true;
    marks.check_close = true;
}

// A save that wrote nothing ends its item as failed: the progress display must not call it finished.
void report_save_failure(App& app, BackgroundSaveEntry& entry, const Error& error, PollMarks& marks) {
    jobs::finish_pending_item(app, entry.job, false, jobs::ItemOutcome::Failed);
    app.view.redraw_requested = true;
    if (std::holds_alternative<save_kinds::OmfExport>(entry.kind))
        logging::log_user_message(MessageLevel::Warning, omf_log_target, "OMF export failed: {}", error.chain());
    else
        logging::log_user_message(MessageLevel::Warning, file_log_target, "Save failed: {}", error.chain());
    return_waiting_close(app, entry, marks);
    // A failed write of any kind, exports included, calls off an exit that waited, so the program
    // stays open with the message in view.
    if (app.exit_flow.deferred_exit) cancel_pending_exit(app);
    const auto* save = std::get_if<save_kinds::ProjectSave>(&entry.kind);
    if (!save) return;
    const auto* active = active_document(app);
    const bool of_active = active && active->document_number == save->baseline.project;
    // The held operation is kept here, unlike after a lost worker: the reopened dialog lets the
    // user answer again for the same request.
    if (app.exit_flow.replace_after_save && of_active) {
        app.exit_flow.replace_after_save = false;
        app.dialogs.replace_dialog_open = true;
    }
    // The file on disk was not rewritten, so its warnings still apply. The earlier consent is
    // withdrawn and the question put again before another attempt.
    if (model::ProjectDocument* project = open_project_numbered(app, save->baseline.project);
        project && !project->rewrite_warnings.empty()) {
        project->rewrite_confirmed = false;
        app.dialogs.omf_rewrite_dialog_open = true;
    }
}

// A worker that ended without a result wrote nothing we can trust: the operations that waited for the save
// are dropped, so that no later save runs them without the user asking again.
void report_lost_worker(App& app, BackgroundSaveEntry& entry, PollMarks& marks) {
    jobs::finish_pending_item(app, entry.job, false, jobs::ItemOutcome::Failed);
    app.view.redraw_requested = true;
    logging::log_user_message(MessageLevel::Warning, file_log_target, "Save worker ended without a result");
    return_waiting_close(app, entry, marks);
    if (app.exit_flow.deferred_exit) cancel_pending_exit(app);
    // Losing an export leaves held operations in place, since they wait for a project save and not
    // for an export.
    if (std::holds_alternative<save_kinds::ProjectSave>(entry.kind)) {
        app.exit_flow.held_replace_operation.reset();
        app.exit_flow.replace_after_save = false;
        app.exit_flow.held_omf_rewrite_operation.reset();
    }
}

// The body of a project save: the snapshot written through the safe replacement, its notices logged.
Status write_project_save(const ProjectSnapshot& snapshot, const fs::path& target, const ProgressSpan& progress) {
    // Runs on the worker. Notices do not fail the save; each is logged as a warning with the
    // file's label in front.
    auto notices = write_project_file(snapshot, target, progress);
    if (!notices) return std::unexpected(notices.error().context(fmt::format("Failed to save project {}", shown(target))));
    for (const std::string& notice : *notices)
        logging::log_user_message(MessageLevel::Warning, file_log_target, "{}: {}", project_path_label(target), notice);
    return {};
}

// Turns an exception from the write into an error status, so the poll can report its cause. If it
// escaped, the sender would be destroyed unsent and the poll would see only a closed channel,
// reported as a worker that ended without a result.
void background_write_job(OneShotSender<Status> sender, BackgroundWrite write, const fs::path& target,
                          std::shared_ptr<JobProgress> progress, std::shared_ptr<MainWindow> window, bool project_save) {
    Status status = [&]() -> Status {
        try {
            return write(ProgressSpan{progress, 0.0f, 1.0f});
        } catch (...) {
            Error error = jobs::job_failure(std::current_exception());
            // A returned error already got this context in write_project_save; a thrown one passed
            // it by, so it is added here. Exports go without it.
            if (project_save) return std::unexpected(std::move(error).context(fmt::format("Failed to save project {}", shown(target))));
            return std::unexpected(std::move(error));
        }
    }();
    // The answer is sent before the redraw is requested, so that a frame drawn for it can already
    // find the answer waiting.
    sender.send(std::move(status));
    if (window) window->request_redraw();
}

Status refuse_while_reverting(const App& app, std::uint32_t project) {
    if (project_revert_running(app, project)) return fail("Wait for the project revert to finish before saving");
    return {};
}

Status refuse_text_edit(const App& app, std::uint32_t project) {
    if (text_edit_concerns(app, project)) return fail("Apply or discard the current text edit before saving this project");
    return {};
}

}  // namespace

// The pointer leads into the session's project list: do not keep it across a call that may open or
// close a project. Null when no open project has the number.
model::ProjectDocument* open_project_numbered(App& app, std::uint32_t number) {
    for (auto& project : app.session.projects)
        if (project.document_number == number) return &project;
    return nullptr;
}

// Removes the suffix as often as it occurs: "pit.omf.omf" gives "pit", and ".omf" gives an empty
// string. The comparison is case-sensitive, so "pit.OMF" stays whole.
std::string strip_omf_extension(std::string_view name) {
    constexpr std::string_view suffix = ".omf";
    while (name.ends_with(suffix)) name.remove_suffix(suffix.size());
    return std::string(name);
}

// Gathers the active design and all loaded datasets into a copy the worker can write while editing
// goes on. It needs no active project as long as one dataset is loaded; with neither, it fails.
Result<ProjectSnapshot> snapshot_project_for_write(App& app) {
    if (!app.session.projects.empty() && app.tools.text_edit)
        return fail("Apply or discard the current text edit before saving this project");
    // A move still being previewed is recorded first, so the file holds what the undo history can take back.
    commit_pending_move(app);
    // Looked up only after the pending move is recorded, so both the design and the datasets are
    // taken in their final state.
    const model::ProjectDocument* active = active_document(app);
    const LoadedDatasets& d = app.datasets;
    if (!active && d.triangulations.empty() && d.block_models.empty() && d.drill_holes.empty() && d.point_clouds.empty() &&
        d.rasters.empty())
        return fail("There is no open Vantric data to export");

    // The writer takes a design in every case. Without an active project it gets this empty one,
    // and the project part made from it is removed from the snapshot below.
    const model::DesignDatabase no_design;
    auto made = formats::omf_project::snapshot_project_for_write(app_name_and_version(), active ? active->design : no_design,
                                                                 d.triangulations, d.block_models, d.drill_holes,
                                                                 d.point_clouds, d.rasters);
    ProjectSnapshot snapshot;
    // The writer made this snapshot for us alone, so its parts can be taken over instead of copied again.
    static_cast<formats::omf_project::ProjectWriteSnapshot&>(snapshot) =
        std::move(*std::const_pointer_cast<formats::omf_project::ProjectWriteSnapshot>(made));
    if (!active) snapshot.project.reset();
    // A name that is blank once its suffix is gone falls back to the unnamed one: ".omf" becomes
    // "" and then the unnamed project's name.
    std::string name = active ? strip_omf_extension(active->design.name) : std::string();
    if (trim_unicode_whitespace(name).empty()) name = std::string(unnamed_project_name);
    snapshot.name = std::move(name);
    return snapshot;
}

// Blocks until the file is written and returns the writer's warnings. Saves call it on a worker,
// while create_project_at calls it directly on its own thread.
Result<std::vector<std::string>> write_project_file(const ProjectSnapshot& snapshot, const fs::path& target,
                                                    const ProgressSpan& progress) {
    auto report = VANTRIC_TRY(formats::omf_project::save_omf_project(target, snapshot, progress));
    return std::move(report.warnings);
}

std::string save_job_label(const BackgroundSaveKind& kind, const fs::path& target) {
    const std::string name = project_path_label(target);
    if (std::holds_alternative<save_kinds::ProjectSave>(kind)) return fmt::format("Saving {}", name);
    // The archive export shares its label with the other long-running exports of all open data.
    if (std::holds_alternative<save_kinds::OmfExport>(kind)) return fmt::format("Exporting {}…", name);
    return fmt::format("Exporting {}", name);
}

Error error_from_owned_text(std::string text) { return Error(std::move(text)); }

// Matches project saves only: an export in progress does not count as a save of the project it was
// taken from.
BackgroundSaveEntry* running_project_save(App& app, std::uint32_t project) {
    for (auto& entry : app.jobs.running_saves)
        if (const auto* save = std::get_if<save_kinds::ProjectSave>(&entry.kind); save && save->baseline.project == project)
            return &entry;
    return nullptr;
}

bool project_save_running(const App& app, std::uint32_t project) {
    // The cast only reuses the lookup above, which changes nothing, and the pointer is not handed
    // on.
    return running_project_save(const_cast<App&>(app), project) != nullptr;
}

// Reloading the whole project and reloading single layers both count, as either replaces content
// that a save would be fingerprinting.
bool project_revert_running(const App& app, std::uint32_t project) {
    return jobs::has_running_operation(app, project_reload_label, project) ||
           jobs::has_running_operation(app, layer_reload_label, project);
}

// An edit of a placed object belongs to the project whose design holds that object. A text not yet
// placed, or an object found in no project, counts for the active project; with none active the
// answer is no.
bool text_edit_concerns(const App& app, std::uint32_t project) {
    if (!app.tools.text_edit) return false;
    if (const auto& edited = app.tools.text_edit->placed_object) {
        for (const auto& p : app.session.projects)
            if (model::find_design_object(p.design, *edited)) return p.document_number == project;
    }
    const auto* active = active_document(app);
    return active && active->document_number == project;
}

// The entry, with its receiver, joins running_saves before the job is submitted, so the target is
// already busy when the worker starts. The entry keeps a copy of the path; the original moves into
// the job.
void start_background_write(App& app, BackgroundSaveKind kind, fs::path target, BackgroundWrite write) {
    const std::string label = save_job_label(kind, target);
    const bool project_save = std::holds_alternative<save_kinds::ProjectSave>(kind);
    auto [job, progress] = jobs::allocate_job_id(app, label);
    auto [sender, receiver] = make_one_shot_channel<Status>();
    app.jobs.running_saves.push_back(
        BackgroundSaveEntry{std::move(receiver), target, std::move(kind), logging::current_activity_handle(), job});

    std::optional<logging::ActivityHandle> job_activity;
    // The entry and the job each need a hold on the activity: poll_save_worker releases the
    // entry's when the result is collected, the job releases its own at its end, and either may
    // come first.
    if (const auto& held = app.jobs.running_saves.back().activity) job_activity = logging::retain_activity(*held);
    jobs::Job work = [sender = std::move(sender), write = std::move(write), target = std::move(target),
                      progress = progress, window = app.view.window, activity = std::move(job_activity),
                      project_save]() mutable {
        {
            const logging::CurrentActivityScope scope(activity ? std::optional<std::uint64_t>(activity->id())
                                                               : logging::current_activity());
            background_write_job(std::move(sender), std::move(write), target, std::move(progress), std::move(window),
                                 project_save);
        }
        // Released after the inner block, once the logging scope that refers to the activity has
        // ended.
        if (activity) logging::release_activity_handle(std::move(*activity));
    };
    // Saves have no cancel flag: once started, a save always runs to its end. A refused job is dropped unrun,
    // and its closed channel reports the lost worker.
    (void)jobs::job_runner().submit(jobs::PoolChoice::Io, std::move(work));
}

void start_project_save_job(App& app, BackgroundSaveKind kind, ProjectSnapshot snapshot, fs::path target) {
    // The closure needs its own copy. The same call moves the target away, and the order in which
    // its arguments are evaluated is not fixed.
    fs::path written = target;
    start_background_write(app, std::move(kind), std::move(target),
                           [snapshot = std::move(snapshot), written = std::move(written)](const ProgressSpan& progress) {
                               return write_project_save(snapshot, written, progress);
                           });
}

// Takes each available answer without blocking and hands it to the matching handler, then runs the
// follow-up steps.
void poll_save_worker(App& app) {
    // A waiting exit has to pass even with no write left, or finish_exit_after_save below would
    // not be reached.
    if (app.jobs.running_saves.empty() && !app.exit_flow.deferred_exit) return;
    // The list is moved out first because a handler may start another write, and a push_back into
    // the vector being walked would invalidate the loop. While the handlers run, running_saves
    // therefore holds just the writes they added.
    std::vector<BackgroundSaveEntry> entries = std::move(app.jobs.running_saves);
    app.jobs.running_saves.clear();
    PollMarks marks;
    std::vector<BackgroundSaveEntry> kept;
    for (auto& entry : entries) {
        std::optional<Status> result;
        const ReceiveStatus status = entry.result.try_receive(result);
        if (status == ReceiveStatus::Empty) {
            kept.push_back(std::move(entry));
            continue;
        }
        {
            // Messages about the result are filed under the activity the save was started in, not
            // under the one that happens to be polling.
            const logging::CurrentActivityScope scope(entry.activity ? std::optional<std::uint64_t>(entry.activity->id())
                                                                     : logging::current_activity());
            // The closed channel is tested first: in that case no status was received, and reading
            // the result would be an error.
            if (status == ReceiveStatus::Disconnected) report_lost_worker(app, entry, marks);
            else if (!*result) report_save_failure(app, entry, result->error(), marks);
            else finish_save(app, entry, marks);
        }
        if (entry.activity) logging::release_activity_handle(std::move(*entry.activity));
    }
    // Writes that a handler started meanwhile come after the ones still running.
    for (auto& added : app.jobs.running_saves) kept.push_back(std::move(added));
    app.jobs.running_saves = std::move(kept);

    // The follow-ups run after running_saves has been put together again, so what they start or
    // look up sees the writes still in progress.
    if (marks.check_close) close_project_if_saved(app);
    if (marks.replace_ready) {
        auto& exit_flow = app.exit_flow;
        app.dialogs.replace_dialog_open = false;
        exit_flow.replace_after_save = false;
        if (exit_flow.held_replace_operation) {
            // Taken out and cleared before it runs, so an operation held anew during the call
            // survives. The skip flag spares the user a question the save has already answered.
            FileOperation held = std::move(*exit_flow.held_replace_operation);
            exit_flow.held_replace_operation.reset();
            exit_flow.skip_replace_check_once = true;
            if (auto done = execute_file_operation(app, std::move(held)); !done)
                logging::log_user_message(MessageLevel::Warning, file_log_target, "Could not replace the current project: {}",
                                          done.error().chain());
        }
    }
    finish_exit_after_save(app);
}

// The returned flag is false only when the project has no path and the save goes through the Save
// As dialog. True does not mean that the file is written: there may have been nothing to save, the
// write may just have started, or the rewrite question may have been opened.
Result<bool> save_active_project(App& app, DialogWaiter waiter) {
    if (app.tools.text_edit) return fail("Apply or discard the current text edit before saving the project");
    const model::ProjectDocument* active = active_document(app);
    if (!active || !project_has_unsaved_changes(app, active->document_number)) return true;
    const bool has_path = active->path.has_value();
    VANTRIC_TRY(begin_project_save(app, active->document_number, waiter));
    return has_path;
}

// Success means the request was taken, not that the project is saved. It also covers opening the
// rewrite question, queuing the Save As dialog, and doing nothing because a write is already under
// way.
Status begin_project_save(App& app, std::uint32_t number, DialogWaiter waiter) {
    VANTRIC_TRY(refuse_while_reverting(app, number));
    model::ProjectDocument* project = open_project_numbered(app, number);
    if (!project) return fail("The selected project is no longer open");
    if (!project->rewrite_warnings.empty() && !project->rewrite_confirmed) {
        // The question then stands for a plain save.
        app.exit_flow.held_omf_rewrite_operation.reset();
        app.dialogs.omf_rewrite_dialog_open = true;
        app.view.redraw_requested = true;
        return {};
    }
    // Checked after the rewrite question, so an open text edit does not keep that question from
    // appearing.
    VANTRIC_TRY(refuse_text_edit(app, number));
    if (!project->path) {
        request_save_project_as(app, number, waiter);
        return {};
    }
    const fs::path path = *project->path;
    // A repeated request is dropped quietly while this project is being saved or while any write,
    // an export included, goes to the same file. Two writes to one target would compete over which
    // content remains.
    if (project_save_running(app, number) ||
        std::any_of(app.jobs.running_saves.begin(), app.jobs.running_saves.end(),
                    [&](const BackgroundSaveEntry& entry) { return paths_equal(entry.target, path); }))
        return {};

    // The fingerprints come before the snapshot, so the saved state is the content when the save began.
    const std::uint64_t content_hash = model::hash_project_content(*project);
    auto layer_hashes = model::hash_project_items(*project);
    ProjectSnapshot snapshot = VANTRIC_TRY(snapshot_project_for_write(app));
    // The empty previous name marks a plain save, so finish_save leaves path and name as they are.
    // The closing flag starts out false.
    SaveBaseline baseline{snapshot_dataset_revisions(app), std::nullopt, std::move(layer_hashes), content_hash, number, false};
    start_project_save_job(app, save_kinds::ProjectSave{std::move(baseline)}, std::move(snapshot), path);
    return {};
}

// There is no status to return, so a refusal is logged here. A project that is no longer open ends
// the request without a message.
void request_save_project_as(App& app, std::uint32_t number, DialogWaiter waiter) {
    if (auto refused = refuse_while_reverting(app, number); !refused) {
        logging::log_user_message(MessageLevel::Warning, file_log_target, "{}", refused.error().message());
        return;
    }
    if (project_save_running(app, number)) {
        logging::log_user_message(MessageLevel::Warning, file_log_target, "Wait for the current project save to finish");
        return;
    }
    if (!open_project_numbered(app, number)) return;
    queue_file_dialog(app, save_project_as_dialog(number, dialog_launcher(app)), waiter);
}

// Returns the reason for refusing, or nothing when the target may be used. The index must lie
// inside the session's list; anything else is a caller's mistake and ends in an invariant failure.
std::optional<Error> check_save_as_target(const App& app, std::size_t index, const fs::path& target) {
    const auto& projects = app.session.projects;
    if (index >= projects.size()) invariant_failure("Save As target checked for a project index outside the list");
    if (project_save_running(app, projects[index].document_number))
        return Error("Wait for the current project save to finish");
    if (is_project_path_open(app, target)) return busy_path_error(target);
    for (std::size_t i = 0; i < projects.size(); ++i)
        if (i != index && projects[i].path && paths_equal(*projects[i].path, target))
            return Error::format("Another open project already uses {}", shown(target));
    return std::nullopt;
}

Status create_project_at(App& app, fs::path path) {
    // The extension is settled first, because the checks, the project name and the write below
    // must all work on the final path.
    path = with_default_extension(std::move(path), "omf");
    if (is_project_path_open(app, path)) return std::unexpected(busy_path_error(path));
    // Asked before anything is written, so that running out of document numbers does not leave a
    // new file behind.
    VANTRIC_TRY(document_number_left(app));
    model::DesignDatabase store = new_design_database(path);
    store.name = project_name_for_path(path);

    ProjectSnapshot snapshot;
    snapshot.name = store.name;
    snapshot.application = app_name_and_version();
    // The snapshot gets its own copy of the store, as the original is moved into the document
    // further down.
    snapshot.project = formats::omf_project::ProjectDesignPart{std::make_shared<const model::DesignDatabase>(store),
                                                               store.coordinate_reference_system, store.units};
    // Written on the calling thread, with a progress record nobody else holds. The session is
    // touched only after the write and the loading have both succeeded, so a failure in either
    // leaves the open projects as they were.
    VANTRIC_TRY(write_project_file(snapshot, path, ProgressSpan{std::make_shared<JobProgress>(), 0.0f, 1.0f}));

    model::ProjectDocument document = VANTRIC_TRY(load_design_document(path, std::move(store)));
    install_opened_project(app, std::move(document));
    logging::log_user_message(MessageLevel::Info, file_log_target, "Created new project: {}", shown(path));
    save_session(app);
    return {};
}

// Checks the target, starts the write and returns. The project takes the new path and name only
// when finish_save handles the result.
Status save_project_as(App& app, fs::path path, std::uint32_t number) {
    path = with_default_extension(std::move(path), "omf");
    VANTRIC_TRY(refuse_while_reverting(app, number));
    const std::optional<std::size_t> index = project_index(app, number);
    if (!index) return fail("The selected project is no longer open");
    VANTRIC_TRY(refuse_text_edit(app, number));
    if (auto refused = check_save_as_target(app, *index, path)) return std::unexpected(std::move(*refused));

    model::ProjectDocument& project = app.session.projects[*index];
    const std::string new_name = project_name_for_path(path);
    // The saved state is fingerprinted and written under the new name; the project keeps its old name until
    // the save has succeeded.
    std::string old_name = std::exchange(project.design.name, new_name);
    const std::uint64_t content_hash = model::hash_project_content(project);
    auto layer_hashes = model::hash_project_items(project);
    auto snapshot = snapshot_project_for_write(app);
    // The old name is put back before the snapshot's result is examined, so a refused snapshot
    // does not leave the project renamed. The cache is dropped because it may have been filled
    // while the new name was in place.
    project.design.name = old_name;
    project.dirty_cache.reset();
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    // The snapshot takes its name from the design with every ".omf" cut off. Setting it again
    // keeps the fingerprinted name exact: a design named "pit.omf" would otherwise be written as
    // "pit".
    snapshot->name = new_name;
    // The old name travels in the baseline, and its presence is what tells finish_save to treat
    // this as a Save As.
    SaveBaseline baseline{snapshot_dataset_revisions(app), std::move(old_name), std::move(layer_hashes), content_hash,
                          number, false};
    start_project_save_job(app, save_kinds::ProjectSave{std::move(baseline)}, std::move(*snapshot), std::move(path));
    return {};
}

}  // namespace vantric::app::commands::projects
