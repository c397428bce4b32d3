// What SDL leaves to the window system itself: the per-window X11 class, and the native handles of a window
// (kept apart from the loop: Xlib's macros clash with ordinary names).
#pragma once

#include <optional>

#include "platform/window/window.h"

struct SDL_Window;

namespace vantric::platform::window::detail {

// SDL 2.26 takes the class name only once for the whole process; on X11 the instance and class are set per
// window here. Other window systems keep SDL's process-wide value.
void set_x11_class(SDL_Window* window, const ApplicationName& name);

// The X11 display and window or the Wayland display and surface behind an SDL window; nothing when SDL does
// not tell them or the window system is another.
std::optional<NativeWindowHandle> native_handle_of(SDL_Window* window);

}  // namespace vantric::platform::window::detail
