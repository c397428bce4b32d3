/*
 * Builds the dialog tasks, queues them and turns their answers into file operations. A builder
 * pairs a dialog setup with a function that makes the operation from the chosen paths;
 * queue_file_dialog stores the task with the current activity and the waiting flow.
 * poll_file_dialogs later takes finished tasks off the queue, applies dismissals to the flows that
 * waited, and runs the chosen operations through run_file_dialog_result. Queue and flow state both
 * live in the App, so the order of these steps matters.
 */
#include "app/commands/projects/file_dialogs.h"

#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/commands/projects/file_operations.h"
#include "app/exit_flow.h"
#include "app/jobs/job_runner.h"
#include "logging/activity.h"

namespace vantric::app::commands::projects {
namespace {

namespace op = file_operations;
using Paths = file_operations::Paths;
constexpr std::string_view dialogs_log_target = "Vantric::app::commands::file";

// Only the options of the setup go into the task; a caller that needs another field, such as the
// yielded kind, must read it before handing the setup over.
DialogTaskBox make_task(FileCommandDialog setup, FileDialogTask::MakeOperation make, DialogLauncher launcher) {
    return std::make_unique<FileDialogTask>(std::move(setup.options), std::move(make), std::move(launcher));
}

// A dialog whose operation is made of the chosen paths alone.
DialogTaskBox paths_task(FileCommandDialog setup, DialogLauncher launcher) {
    // Copied out first because the setup is moved away in the next statement, and the lambda needs
    // the kind long after this function has returned.
    const FileOperationKind kind = setup.yields;
    return make_task(std::move(setup), [kind](Paths paths) { return paths_operation(kind, std::move(paths)); },
                     std::move(launcher));
}

// Takes the first path out of the list and ignores any others. An empty list gives an empty path
// instead of reading a front element that does not exist.
op::Path first_path(Paths& paths) { return paths.empty() ? op::Path() : std::move(paths.front()); }

void abandon_exit(App& app) { cancel_pending_exit(app); }

// What giving up on a dialog means for the flow that waited on it.
void abandon_waiting_flow(App& app, DialogWaiter waiter) {
    // Each case undoes only the state of its own flow. An exit also drops the pending close; a
    // close drops its confirmation and its removal flag along with it.
    switch (waiter) {
        case DialogWaiter::None: return;
        case DialogWaiter::Exit:
            abandon_exit(app);
            app.dialogs.pending_close.reset();
            return;
        case DialogWaiter::Close:
            app.dialogs.pending_close.reset();
            app.dialogs.close_confirmation_open = false;
            app.dialogs.close_removes_project = false;
            return;
        case DialogWaiter::Replace:
            // Matters only while a replacement is set to follow the save. Since that save was
            // given up, the flag is cleared and the replace question is shown again; the held
            // operation itself is not touched here, so the user can still decide about it.
            if (app.exit_flow.replace_after_save) {
                app.exit_flow.replace_after_save = false;
                app.dialogs.replace_dialog_open = true;
            }
            return;
    }
}

// What is left of a request once its dialog has ended. No operation means that nothing was chosen,
// and a failure then tells a dialog that could not be shown from one the user dismissed.
struct FinishedDialog {
    std::optional<FileOperation> operation;
    std::optional<logging::ActivityHandle> activity;
    DialogWaiter waiter = DialogWaiter::None;
    std::optional<Error> failure;
};

}  // namespace

DialogLauncher dialog_launcher(const App& app) {
    // A launcher set in the App takes precedence, which lets the dialogs be started by something
    // other than the shared job runner.
    if (app.jobs.file_dialog_launcher) return app.jobs.file_dialog_launcher;
    return FileDialogTask::launcher_on(jobs::job_runner());
}

DialogTaskBox new_project_dialog(DialogLauncher launcher) {
    return paths_task(new_project_dialog_setup(), std::move(launcher));
}

DialogTaskBox open_project_dialog(DialogLauncher launcher) {
    return paths_task(open_project_dialog_setup(), std::move(launcher));
}

DialogTaskBox save_project_as_dialog(std::uint32_t project, DialogLauncher launcher) {
    return make_task(save_project_as_dialog_setup(),
                     [project](Paths paths) { return op::SaveProjectAs{first_path(paths), project}; },
                     std::move(launcher));
}

DialogTaskBox layer_dxf_dialog(std::string default_name, model::LayerId layer, std::uint32_t project,
                               DialogLauncher launcher) {
    return make_task(layer_dxf_dialog_setup(std::move(default_name)),
                     [layer, project](Paths paths) { return op::ExportLayerDxf{first_path(paths), layer, project}; },
                     std::move(launcher));
}

DialogTaskBox project_dxf_dialog(std::uint32_t project, DialogLauncher launcher) {
    return make_task(project_dxf_dialog_setup(),
                     [project](Paths paths) { return op::ExportProjectDxf{first_path(paths), project}; },
                     std::move(launcher));
}

DialogTaskBox omf_export_dialog(std::string default_name, std::shared_ptr<const ProjectSnapshot> snapshot,
                                DialogLauncher launcher) {
    return make_task(omf_export_dialog_setup(std::move(default_name)),
                     [snapshot = std::move(snapshot)](Paths paths) mutable {
                         // The lambda is mutable so that it can give its snapshot away instead of
                         // sharing it. It can therefore supply the snapshot once only; a second
                         // call would build an operation with a null pointer.
                         return op::ExportProjectOmf{first_path(paths), std::move(snapshot)};
                     },
                     std::move(launcher));
}

DialogTaskBox mesh_export_dialog(std::string_view stem, model::TriangulationId triangulation,
                                 MeshExportFormat format, DialogLauncher launcher) {
    return make_task(mesh_export_dialog_setup(stem, format),
                     [triangulation](Paths paths) { return op::ExportMesh{first_path(paths), triangulation}; },
                     std::move(launcher));
}

DialogTaskBox block_model_csv_dialog(std::string default_name, model::BlockModelId block_model,
                                     DialogLauncher launcher) {
    return make_task(block_model_csv_dialog_setup(std::move(default_name)),
                     [block_model](Paths paths) { return op::ExportBlockModelCsv{first_path(paths), block_model}; },
                     std::move(launcher));
}

DialogTaskBox viewport_image_dialog(DialogLauncher launcher) {
    return paths_task(viewport_image_dialog_setup(), std::move(launcher));
}

DialogTaskBox engineering_drawing_png_dialog(std::string default_name, DialogLauncher launcher) {
    return paths_task(engineering_drawing_png_dialog_setup(std::move(default_name)), std::move(launcher));
}

DialogTaskBox import_file_dialog(ImportFileKind kind, DialogLauncher launcher) {
    return make_task(import_file_dialog_setup(kind),
                     [kind](Paths paths) { return op::SetImportSources{std::move(paths), kind}; },
                     std::move(launcher));
}

void queue_file_dialog(App& app, DialogTaskBox dialog, DialogWaiter waiter) {
    // The activity is captured here, while the command is still running; by the time the dialog is
    // polled, that command has returned and its activity is no longer the current one.
    app.jobs.file_dialog_queue.push_back(FileDialogRequest{std::move(dialog), logging::current_activity_handle(), waiter});
}

void request_new_project(App& app) { queue_file_dialog(app, new_project_dialog(dialog_launcher(app))); }

void request_open_project(App& app) { queue_file_dialog(app, open_project_dialog(dialog_launcher(app))); }

Status request_import_files(App& app, std::uint8_t kind) {
    // The byte is checked before any dialog is built, so an unknown kind returns an error and
    // leaves the queue as it was.
    const std::optional<ImportFileKind> chosen = import_file_kind_from_byte(kind);
    if (!chosen) return fail("Unknown import file kind {}", kind);
    queue_file_dialog(app, import_file_dialog(*chosen, dialog_launcher(app)));
    return {};
}

void poll_file_dialogs(App& app) {
    auto& queue = app.jobs.file_dialog_queue;
    if (queue.empty()) return;
    // Requests are sorted into two lists, and no operation runs while the queue is being walked:
    // an operation that queued another dialog would append to the vector under iteration and could
    // invalidate the loop.
    std::vector<FinishedDialog> finished;
    std::vector<FileDialogRequest> still_open;
    still_open.reserve(queue.size());
    for (FileDialogRequest& request : queue) {
        auto poll = request.dialog->poll();
        if (!poll.finished) {
            still_open.push_back(std::move(request));
            continue;
        }
        finished.push_back(FinishedDialog{std::move(poll.operation), std::move(request.activity), request.waiter,
                                          std::move(poll.failure)});
    }
    // The open requests go back before anything is run. A dialog queued by one of the operations
    // below is then appended to this list; assigning afterwards would throw it away.
    queue = std::move(still_open);

    // A dismissed dialog gives up on the flow waiting for it (a pending exit, close or save-then-replace);
    // other flows carry on.
    for (const FinishedDialog& done : finished)
        if (!done.operation) abandon_waiting_flow(app, done.waiter);

    // By now each dismissal of this pass has been applied, even one queued later than a chosen
    // file, so an operation run here sees the flow state that follows from them.
    for (FinishedDialog& done : finished) {
        app.view.redraw_requested = true;
        if (!done.operation) {
            // Puts the message below under the command that asked for the dialog; without a stored
            // activity the current one is kept.
            const logging::CurrentActivityScope scope(done.activity ? std::optional(done.activity->id())
                                                                    : logging::current_activity());
            // Without any dialog the user could not choose at all: say so rather than end silently.
            if (done.failure)
                logging::log_user_message(logging::MessageLevel::Warning, dialogs_log_target, "File dialog failed: {}",
                                          done.failure->chain());
            // A dismissal and a failed dialog both end the activity as cancelled. The mark has to
            // come before the release, which gives the handle away.
            if (done.activity) {
                done.activity->mark_cancelled();
                logging::release_activity_handle(std::move(*done.activity));
            }
            continue;
        }
        if (!done.activity) {
            run_file_dialog_result(app, std::move(*done.operation), done.waiter);
            continue;
        }
        {
            // Work done by the operation is recorded under the command's activity. The inner block
            // ends this scope before the handle is released below, so the released activity is no
            // longer the current one.
            const logging::CurrentActivityScope scope(done.activity->id());
            run_file_dialog_result(app, std::move(*done.operation), done.waiter);
        }
        logging::release_activity_handle(std::move(*done.activity));
    }
}

void run_file_dialog_result(App& app, FileOperation operation, DialogWaiter waiter) {
    if (auto status = execute_file_operation(app, std::move(operation)); !status) {
        logging::log_user_message(logging::MessageLevel::Warning, dialogs_log_target, "File dialog action failed: {}",
                                  status.error().chain());
        // An exit that waited on this dialog must not go on when its operation failed, so it is
        // called off as it would be after a dismissal.
        if (waiter == DialogWaiter::Exit) abandon_exit(app);
    }
}

}  // namespace vantric::app::commands::projects
