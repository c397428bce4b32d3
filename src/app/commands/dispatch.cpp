#include "app/commands/dispatch.h"

#include <utility>

#include "app/app_state.h"
#include "app/commands/activity_labels.h"
#include "app/commands/command_table.h"
#include "app/commands/datasets/dataset_commands.h"
#include "app/commands/design/design_commands.h"
#include "app/commands/dialogs/dialog_commands.h"
#include "app/commands/projects/project_commands.h"
#include "app/commands/view/view_commands.h"
#include "logging/activity.h"

namespace vantric::app::commands {

namespace {

// The requests that the frame builder repeats every frame while a tool waits for its source (Offset or
// Auto-Bench with nothing picked). One that finds nothing to take changes nothing there is to show, and a
// redraw for it would ask for the next frame, which repeats it again: the window would never stop drawing.
// Their handlers ask for a frame themselves once they take effect.
bool repeated_until_taken(CommandKind kind) {
    return kind == CommandKind::BeginOffset || kind == CommandKind::BeginRelimit || kind == CommandKind::BeginBatterBerm;
}

}  // namespace

Error not_available(CommandKind kind) { return Error::format("{} is not available yet", command_name(kind)); }

Status execute_command(App& app, Command command) {
    const CommandRow& row = command_row(command.kind());
    if (row.needs_project && !active_document(app))
        return Error("Create or open a project before importing, drawing, or generating data");

    switch (row.domain) {
        case CommandDomain::Projects: return projects::execute(app, std::move(command));
        case CommandDomain::Datasets: return datasets::execute(app, std::move(command));
        case CommandDomain::Design: return design::execute(app, std::move(command));
        case CommandDomain::View: return view::execute(app, std::move(command));
        case CommandDomain::Dialogs: return dialogs::execute(app, std::move(command));
    }
    invariant_failure("Command::{} has no domain", row.name);
}

void drain_commands(App& app, std::vector<Command> commands) {
    if (commands.empty()) return;
    bool may_show_change = false;
    for (auto& command : commands) {
        may_show_change |= !repeated_until_taken(command.kind());
        if (auto label = command_activity_label(command)) {
            const std::uint64_t id = logging::start_activity(std::move(*label));
            Status status;
            {
                logging::CurrentActivityScope scope(id);
                status = execute_command(app, std::move(command));
            }
            logging::finish_activity(id, status ? nullptr : &status.error());
        } else if (auto status = execute_command(app, std::move(command)); !status) {
            logging::log_user_message(logging::MessageLevel::Error, commands_log_target, "Command failed: {}",
                                      status.error().chain());
        }
    }
    commands.clear();
    commands.shrink_to_fit();
    if (may_show_change) app.view.redraw_requested = true;
}

}  // namespace vantric::app::commands
