/*
 * Turns a wish to end the program into `exit_requested`, either at once or through a pending exit
 * held in `deferred_exit` and `exit_skips_save`. A request with unsaved work raises the
 * confirmation, whose answers start a save, skip it or cancel. While an exit is pending,
 * finish_exit_after_save tests the outstanding work again at each call and goes through exit_now
 * when nothing is left. The replace and rewrite questions share this state, so refusing a rewrite
 * also takes back the exit or replacement that waited for the save.
 */
#include "app/exit_flow.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "app/app_state.h"
#include "app/commands/projects/file_operations.h"
#include "app/commands/projects/project_saving.h"
#include "app/config_dir.h"
#include "app/jobs/completions.h"
#include "app/project_session.h"
#include "common/utf8_text.h"
#include "logging/activity.h"
#include "logging/log.h"

namespace vantric::app {
namespace {

namespace fs = std::filesystem;
namespace projects = commands::projects;
using logging::MessageLevel;

constexpr std::string_view exit_log_target = "Vantric::app::commands::file";

// The saves and every export still writing its file; the program does not end before they have finished.
bool writes_running(const App& app) {
    return !app.jobs.running_saves.empty() || jobs::file_writing_job_running(app);
}

// Callers must have found writes_running false first, since nothing here waits. Clearing the
// pending state keeps a later finish_exit_after_save from running the same exit again.
void exit_now(App& app) {
    cancel_pending_exit(app);
    save_session(app);
    app.exit_flow.exit_requested = true;
}

// With `exit_skips_save` set, finish_exit_after_save goes straight to exit_now once the writes are
// done and starts no save of its own.
void defer_exit_without_saving(App& app) {
    app.exit_flow.deferred_exit = true;
    app.exit_flow.exit_skips_save = true;
    app.view.redraw_requested = true;
    logging::log_user_message(MessageLevel::Info, exit_log_target, "Exit deferred until background exports finish");
}

// A path's native bytes need not be valid UTF-8, so they are converted before they go into a
// message.
std::string shown(const fs::path& path) { return to_valid_utf8(path.native()); }

// Every missing folder of the path, each made with 0777 before the file-creation mask.
Status create_folders(const fs::path& directory) {
    std::error_code ec;
    // The error_code overload reports a failure instead of throwing, and a folder that already
    // exists is no error.
    fs::create_directories(directory, ec);
    if (ec) return fail("{}", ec.message()).error().context(fmt::format("create {}", shown(directory)));
    return {};
}

std::uint64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives a negative count, which would wrap to a huge unsigned number;
    // it becomes 0 instead.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Every failure is logged and ends only this function, so write_recovery_copies still goes on to
// save the session.
void write_recovery_copy(App& app) {
    auto directory = config_dir(recovery_entry);
    if (!directory) {
        logging::error(exit_log_target, "No recovery directory available: {}", directory.error().chain());
        return;
    }
    const auto* active = active_document(app);
    if (!active || !project_has_unsaved_changes(app, active->document_number)) {
        logging::error(exit_log_target, "No unsaved project content; nothing to recover");
        return;
    }
    const std::uint32_t number = active->document_number;
    auto snapshot = projects::snapshot_project_for_write(app);
    if (!snapshot) {
        logging::error(exit_log_target, "Could not snapshot the dirty project for recovery: {}", snapshot.error().chain());
        return;
    }
    // The folder is made only once a snapshot is in hand, so a failed snapshot leaves no empty
    // folder behind.
    if (auto made = create_folders(*directory); !made) {
        logging::error(exit_log_target, "Could not write recovery copies: {}", made.error().chain());
        return;
    }
    const std::string name = projects::strip_omf_extension(snapshot->name);
    // The time and the document number keep copies apart: the name "pit", second 5000 and document
    // 3 give "pit-5000-3.recovery.omf".
    const fs::path file = *directory / fmt::format("{}-{}-{}.recovery.omf", name, unix_seconds(), number);
    // The write needs a progress span, so it gets a fresh one from 0 to 1 that nothing here reads.
    auto written = projects::write_project_file(*snapshot, file, ProgressSpan{std::make_shared<JobProgress>(), 0.0f, 1.0f});
    if (written) {
        logging::log_user_message(MessageLevel::Warning, exit_log_target, "Recovery copy written: {}", shown(file));
    } else {
        logging::log_user_message(MessageLevel::Warning, exit_log_target, "Recovery copy failed: {}",
                                  fmt::format("project '{}' -> {}: {}", name, shown(file), written.error().chain()));
    }
    logging::error(exit_log_target, "Recovery copies are in {}; reopen them after restarting", shown(*directory));
}

}  // namespace

// Leaves `replace_after_save` and a held rewrite operation alone; those belong to the replace and
// rewrite questions.
void cancel_pending_exit(App& app) {
    app.exit_flow.deferred_exit = false;
    app.exit_flow.exit_skips_save = false;
    app.dialogs.exit_confirmation_open = false;
}

// An open text edit blocks by itself, even when no project is active or the project counts as
// unchanged.
bool exit_blocked_by_unsaved_work(const App& app) {
    if (app.tools.text_edit) return true;
    const auto* active = active_document(app);
    return active && project_has_unsaved_changes(app, active->document_number);
}

// An earlier pending exit is dropped first, so each request is decided afresh. Unsaved work is
// tested before running writes: with both present the user is asked at once, and the answer then
// decides how to wait.
void request_exit(App& app) {
    app.exit_flow.deferred_exit = false;
    app.exit_flow.exit_skips_save = false;
    if (exit_blocked_by_unsaved_work(app)) {
        app.dialogs.exit_confirmation_open = true;
        app.view.redraw_requested = true;
        logging::log_user_message(MessageLevel::Info, exit_log_target,
                                  "User requested exit (project export or unsaved-work confirmation required)");
        return;
    }
    if (!writes_running(app)) {
        exit_now(app);
        logging::log_user_message(MessageLevel::Info, exit_log_target, "Exit requested with no unsaved changes");
        return;
    }
    // Nothing was unsaved when tested above, so the exit waits for the writes alone and needs no
    // save.
    defer_exit_without_saving(app);
}

Status save_and_exit(App& app) {
    // Set before the save starts, so that a save that goes on in the background or needs a dialog
    // is picked up later by finish_exit_after_save.
    app.exit_flow.deferred_exit = true;
    app.exit_flow.exit_skips_save = false;
    const bool complete = VANTRIC_TRY(projects::save_active_project(app, DialogWaiter::Exit));
    app.dialogs.exit_confirmation_open = false;
    // Success returned here means that the exit is still pending, not that it has happened.
    if (!complete || writes_running(app) || !app.jobs.file_dialog_queue.empty()) return {};
    if (exit_blocked_by_unsaved_work(app)) return {};
    exit_now(app);
    return {};
}

void exit_without_saving(App& app) {
    app.dialogs.exit_confirmation_open = false;
    if (writes_running(app)) {
        defer_exit_without_saving(app);
        return;
    }
    exit_now(app);
    logging::log_user_message(MessageLevel::Info, exit_log_target, "User chose to exit without saving");
}

// The `projects::` qualifier is needed: without it the call would find this same function and
// recurse without end.
void poll_save_worker(App& app) { projects::poll_save_worker(app); }

// Meant to be called repeatedly: each early return but the failed save leaves a pending exit as it
// is, to be tested again at the next call.
void finish_exit_after_save(App& app) {
    if (!app.exit_flow.deferred_exit || !app.jobs.file_dialog_queue.empty() || writes_running(app) ||
        app.dialogs.omf_rewrite_dialog_open)
        return;
    if (!app.exit_flow.exit_skips_save) {
        auto saved = projects::save_active_project(app, DialogWaiter::Exit);
        if (!saved) {
            logging::log_user_message(MessageLevel::Warning, exit_log_target, "Could not finish saving before exit: {}",
                                      saved.error().chain());
            // Without this the exit would stay pending, and each later call would try the failing
            // save again.
            cancel_pending_exit(app);
            return;
        }
        // A false result means the save is not complete yet. Work that is still unsaved
        // afterwards, such as a change made during the save, also keeps the exit waiting.
        if (!*saved || exit_blocked_by_unsaved_work(app)) return;
        // A save that has just started (or the question it raised) is waited for first.
        if (writes_running(app) || !app.jobs.file_dialog_queue.empty() || app.dialogs.omf_rewrite_dialog_open)
            return;
    }
    exit_now(app);
}

// The question is closed and the flag set before the save begins, so code that runs during the
// save already sees them. If the save cannot start, both are put back and the user faces the
// question again.
Status save_then_replace_project(App& app) {
    const auto* active = active_document(app);
    if (!active) return fail("No active project to save");
    app.dialogs.replace_dialog_open = false;
    app.exit_flow.replace_after_save = true;
    if (auto started = projects::begin_project_save(app, active->document_number, DialogWaiter::Replace); !started) {
        app.exit_flow.replace_after_save = false;
        app.dialogs.replace_dialog_open = true;
        return started;
    }
    return {};
}

Status confirm_omf_rewrite(App& app) {
    auto* active = active_document(app);
    if (!active) return fail("No active project to save");
    // Recorded before either path below starts, so the save or the held operation can see that the
    // rewrite was accepted.
    active->rewrite_confirmed = true;
    app.dialogs.omf_rewrite_dialog_open = false;
    // With no held operation the question came from a plain save, which is begun again. Passing on
    // a pending exit as the waiter lets a dismissed dialog abandon that exit.
    if (!app.exit_flow.held_omf_rewrite_operation)
        return projects::begin_project_save(app, active->document_number,
                                            app.exit_flow.deferred_exit ? DialogWaiter::Exit : DialogWaiter::None);
    FileOperation held = std::move(*app.exit_flow.held_omf_rewrite_operation);
    // Moving from the value leaves the optional engaged, so it is emptied explicitly. Doing so
    // before the execution keeps whatever the execution may store there.
    app.exit_flow.held_omf_rewrite_operation.reset();
    return projects::execute_file_operation(app, std::move(held));
}

void cancel_omf_rewrite(App& app) {
    app.exit_flow.held_omf_rewrite_operation.reset();
    if (auto* active = active_document(app)) active->rewrite_confirmed = false;
    // save_then_replace_project closed the replace question when it began the save; it opens again
    // so that the user can choose another answer.
    if (app.exit_flow.replace_after_save) {
        app.exit_flow.replace_after_save = false;
        app.dialogs.replace_dialog_open = true;
    }
    if (app.exit_flow.deferred_exit) cancel_pending_exit(app);
    app.dialogs.omf_rewrite_dialog_open = false;
}

void write_recovery_copies(App& app) {
    logging::error(exit_log_target, "Fatal renderer failure: {}", "renderer validation error");
    logging::log_user_message(MessageLevel::Warning, exit_log_target, "Fatal renderer failure: {}", "renderer validation error");
    write_recovery_copy(app);
    save_session(app);
    // A flag of its own is set instead of `exit_requested`, because running writes have not been
    // tested here.
    app.exit_flow.shutdown_after_renderer_failure = true;
    app.view.redraw_requested = true;
}

}  // namespace vantric::app
