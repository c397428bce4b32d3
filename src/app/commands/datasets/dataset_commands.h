// The dataset commands: loading, unloading, locking and styling triangulations, rasters, point clouds, block
// models and drill holes, and the requests that build new datasets from the surface and model dialogs.
//
// Interface thread only.
#pragma once

#include "app/commands/command.h"
#include "common/error.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::datasets {

// Runs one command of the Datasets domain; a command of another domain is an invariant failure.
Status execute(App& app, Command command);

}  // namespace vantric::app::commands::datasets
