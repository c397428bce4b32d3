// The application from the window system's first contact to the end of its event loop. Main thread only.
#pragma once

#include <functional>

#include "common/error.h"

namespace vantric::app {

struct App;

// Builds the App and runs it until the event loop ends; returns the first error met on the way. `prepare`,
// when given, adjusts the freshly built App before the first event (programs that start in a given state).
Status run_application(const std::function<void(App&)>& prepare = {});

}  // namespace vantric::app
