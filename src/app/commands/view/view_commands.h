// The view's commands: the view modes, the detached slice preview, standard views and the window's own
// panels (start screen, context menu).
//
// Interface thread only.
#pragma once

#include "app/commands/command.h"
#include "common/error.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::view {

// Runs one command of the View domain; a command of another domain is an invariant failure.
Status execute(App& app, Command command);

}  // namespace vantric::app::commands::view
