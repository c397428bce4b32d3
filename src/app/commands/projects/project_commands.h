// The project and file commands: creating, opening, switching, saving and closing projects, imports and
// exports, the exit flow with its confirmations, and saving the settings.
//
// Interface thread only.
#pragma once

#include "app/commands/command.h"
#include "common/error.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

// Runs one command of the Projects domain; a command of another domain is an invariant failure.
Status execute(App& app, Command command);

}  // namespace vantric::app::commands::projects
