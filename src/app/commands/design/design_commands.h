// The design-editing commands: tools, design layers and objects, locks and sections, the selection, renaming
// and the edit history.
//
// Interface thread only.
#pragma once

#include "app/commands/command.h"
#include "common/error.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::design {

// Runs one command of the Design domain; a command of another domain is an invariant failure.
Status execute(App& app, Command command);

}  // namespace vantric::app::commands::design
