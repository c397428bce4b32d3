// The program's file dialogs: a command that needs a file builds a dialog task, queues it with the activity it
// runs in and returns; the event handler polls the queue on every pass of the event loop, and a dialog's
// chosen files come back as the `FileOperation` its task was built for, run inside the command's activity.
// Dismissing a dialog ends its activity as cancelled and abandons only the flow that waited on that dialog.
//
// Interface thread only; the platform dialogs themselves run on the job runner's helper threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/file_work.h"
#include "common/error.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

using DialogLauncher = FileDialogTask::Launcher;
using DialogTaskBox = std::unique_ptr<FileDialogTask>;

// The launcher the App's dialogs start with: its own when set, else the program's job runner.
DialogLauncher dialog_launcher(const App& app);

// The dialogs, one a kind of request. Each task owns the ids or payload it puts into its operation.
DialogTaskBox new_project_dialog(DialogLauncher launcher);
DialogTaskBox open_project_dialog(DialogLauncher launcher);
DialogTaskBox save_project_as_dialog(std::uint32_t project, DialogLauncher launcher);
DialogTaskBox layer_dxf_dialog(std::string default_name, model::LayerId layer, std::uint32_t project,
                               DialogLauncher launcher);
DialogTaskBox project_dxf_dialog(std::uint32_t project, DialogLauncher launcher);
// Dismissing the dialog drops the snapshot.
DialogTaskBox omf_export_dialog(std::string default_name, std::shared_ptr<const ProjectSnapshot> snapshot,
                                DialogLauncher launcher);
DialogTaskBox mesh_export_dialog(std::string_view stem, model::TriangulationId triangulation,
                                 MeshExportFormat format, DialogLauncher launcher);
DialogTaskBox block_model_csv_dialog(std::string default_name, model::BlockModelId block_model,
                                     DialogLauncher launcher);
DialogTaskBox viewport_image_dialog(DialogLauncher launcher);
DialogTaskBox engineering_drawing_png_dialog(std::string default_name, DialogLauncher launcher);
DialogTaskBox import_file_dialog(ImportFileKind kind, DialogLauncher launcher);

// Appends the request with the calling thread's current activity (kept open until the dialog's outcome is
// known) and the flow, if any, that waits on its answer.
void queue_file_dialog(App& app, DialogTaskBox dialog, DialogWaiter waiter = DialogWaiter::None);

// Create Project and Open Project: each only queues its dialog.
void request_new_project(App& app);
void request_open_project(App& app);
// Choose Import Files: the import dialog's source files, for the kind byte it passes.
[[nodiscard]] Status request_import_files(App& app, std::uint8_t kind);

// Polls every queued dialog once, in queue order; the open ones stay queued in their order, the finished ones
// are run (or their dismissal applied) in that order.
void poll_file_dialogs(App& app);

// Runs one finished dialog's operation; a failure is logged as "File dialog action failed: {}" with the whole
// error chain, and abandons the flow that waited on the dialog.
void run_file_dialog_result(App& app, FileOperation operation, DialogWaiter waiter = DialogWaiter::None);

}  // namespace vantric::app::commands::projects
