#include "app/exit_flow.h"

#include "app/app_state.h"
#include "app/project_session.h"
#include "logging/activity.h"

namespace vantric::app {
namespace {

constexpr std::string_view log_target = "Vantric::app::commands::file";

}  // namespace

void request_exit(App& app) {
    if (!app.jobs.running_saves.empty()) {
        app.view.deferred_exit = true;
        app.view.deferred_exit_after_save = true;
        logging::log_user_message(logging::MessageLevel::Info, log_target,
                                  "Exit deferred until background exports finish");
        return;
    }
    const auto* project = active_document(app);
    if (project && project_has_unsaved_changes(app, project->document_number)) {
        app.dialogs.exit_confirmation_open = true;
        return;
    }
    save_session(app);
    app.view.exit_requested = true;
}

void poll_save_worker(App&) {}

void finish_exit_after_save(App& app) {
    if (!app.view.deferred_exit || !app.jobs.file_dialog_queue.empty() || !app.jobs.running_saves.empty()) return;
    app.view.deferred_exit = false;
    app.view.deferred_exit_after_save = false;
    save_session(app);
    app.view.exit_requested = true;
}

void write_recovery_copies(App& app) {
    logging::log_user_message(logging::MessageLevel::Error, log_target,
                              "Writing recovery copies is not available yet; unsaved changes could not be kept");
    save_session(app);
    app.view.shutdown_after_renderer_failure = true;
    app.view.redraw_requested = true;
}

}  // namespace vantric::app
