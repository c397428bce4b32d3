#include "app/exit_flow.h"

#include "app/app_state.h"
#include "app/project_session.h"
#include "logging/activity.h"

namespace vantric::app {
namespace {

constexpr std::string_view log_target = "Vantric::app::commands::file";

}  // namespace

void request_exit(App& app) {
    if (!app.running_saves.empty()) {
        app.deferred_exit = true;
        app.deferred_exit_after_save = true;
        logging::log_user_message(logging::MessageLevel::Info, log_target,
                                  "Exit deferred until background exports finish");
        return;
    }
    const auto* project = active_document(app);
    if (project && project_has_unsaved_changes(app, project->document_number)) {
        app.exit_confirmation_open = true;
        return;
    }
    save_session(app);
    app.exit_requested = true;
}

void poll_save_worker(App&) {}

void finish_exit_after_save(App& app) {
    if (!app.deferred_exit || !app.pending_file_dialogs.empty() || !app.running_saves.empty()) return;
    app.deferred_exit = false;
    app.deferred_exit_after_save = false;
    save_session(app);
    app.exit_requested = true;
}

void write_recovery_copies(App& app) {
    logging::log_user_message(logging::MessageLevel::Error, log_target,
                              "Writing recovery copies is not available yet; unsaved changes could not be kept");
    save_session(app);
    app.shutdown_after_renderer_failure = true;
    app.redraw_requested = true;
}

}  // namespace vantric::app
