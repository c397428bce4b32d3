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

// Switches fly mode (the handler of `Command::SetFlyMode`, also run by Escape to leave it): turning it on ends
// the tool, the text edit and the slice view; the camera follows through the pointer grab of the next frame.
void set_fly_mode(App& app, bool enabled);

}  // namespace vantric::app::commands::view
