// Running commands: `execute_command` refuses the requests that create data while no project is open, then
// hands the command to the dispatcher of its domain (commands/<domain>/, chosen by the command table), which
// carries it out through its handler or inline. `drain_commands` runs a frame's commands in order, each inside
// its activity or, for the silent ones, with a console line only on failure.
//
// Interface thread only.
#pragma once

#include <string_view>
#include <vector>

#include "app/commands/command.h"
#include "common/error.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands {

inline constexpr std::string_view commands_log_target = "Vantric::app::commands";

// The error of a handler, or of the project gate.
Status execute_command(App& app, Command command);

void drain_commands(App& app, std::vector<Command> commands);

// The error of a command whose handler belongs to a part of the program that is not built yet.
Error not_available(CommandKind kind);

}  // namespace vantric::app::commands
