// Running commands: `execute_command` turns one command into its effect on the App (through its handler, or
// inline for the requests that only open, close or flag something), behind two guards: requests that create
// data need an open project, and load requests check that their dataset is still in the App. `drain_commands`
// runs a frame's commands in order, each inside its activity or, for the silent ones, with a console line
// only on failure.
//
// Interface thread only.
#pragma once

#include <optional>
#include <vector>

#include "app/commands/command.h"
#include "common/error.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands {

inline constexpr std::string_view commands_log_target = "Vantric::app::commands";

// The error of a handler, or of the project gate; none on success.
std::optional<Error> execute_command(App& app, Command command);

void drain_commands(App& app, std::vector<Command> commands);

// The error of a command whose handler belongs to a part of the program that is not built yet.
Error not_available(CommandKind kind);

}  // namespace vantric::app::commands
