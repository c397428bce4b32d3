// WM_CLASS per window on X11 (kept apart: Xlib's macros clash with ordinary names).
#pragma once

#include "platform/window/window.h"

struct SDL_Window;

namespace vantric::platform::window {

// SDL 2.26 takes the class name only once for the whole process; on X11 the instance and class are set per
// window here. Other window systems keep SDL's process-wide value.
void set_x11_class(SDL_Window* window, const ApplicationName& name);

}  // namespace vantric::platform::window
