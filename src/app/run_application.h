// The application from the window system's first contact to the end of its event loop. Main thread only.
#pragma once

#include "common/error.h"

namespace vantric::app {

// Builds the App and runs it until the event loop ends; returns the first error met on the way.
Status run_application();

}  // namespace vantric::app
