/*
 * Sets the class hint of one X11 window, and returns without effect when SDL gives no window info
 * or runs on another window system.
 */
#include "platform/window/x11_class.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace vantric::platform::window {

void set_x11_class(SDL_Window* window, const ApplicationName& name) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // XClassHint takes mutable char pointers, so the const names are copied first.
    std::string instance = name.instance, general = name.general;
    XClassHint hint{instance.data(), general.data()};
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
    XFlush(info.info.x11.display);
}

}  // namespace vantric::platform::window
