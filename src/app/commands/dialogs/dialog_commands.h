// The dialog commands: opening the surface, model and axis-value dialogs with their starting values, the
// confirmations that ask before a layer or item is deleted, the rename dialog, and the viewport picks the
// dialogs wait on.
//
// Interface thread only.
#pragma once

#include "app/commands/command.h"
#include "common/error.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::dialogs {

// Runs one command of the Dialogs domain; a command of another domain is an invariant failure.
Status execute(App& app, Command command);

}  // namespace vantric::app::commands::dialogs
