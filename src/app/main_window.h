// The main window as the application shell and its background work see it: a window of the window layer.
// A worker thread may ask it for a redraw at any time; everything else is for the interface thread.
#pragma once

#include "platform/window/window.h"

namespace vantric::app {

using MainWindow = platform::window::Window;

}  // namespace vantric::app
