/*
 * Reaches through SDL to the X11 or Wayland objects behind a window. Both functions first ask SDL
 * which window system it runs on, and do nothing or return nothing when SDL cannot tell or the
 * system is not one they handle.
 */
#include "platform/window/detail/window_system.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

namespace vantric::platform::window::detail {
namespace {

bool window_manager_info(SDL_Window* window, SDL_SysWMinfo& info) {
    // SDL reads the version from the struct to know which layout the caller expects, so it must be
    // filled in before the query.
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE;
}

}  // namespace

void set_x11_class(SDL_Window* window, const ApplicationName& name) {
    SDL_SysWMinfo info;
    if (!window_manager_info(window, info) || info.subsystem != SDL_SYSWM_X11) return;
    // `XClassHint` wants mutable `char*`, hence local copies, which have to live until
    // `XSetClassHint` returns.
    std::string instance = name.instance, general = name.general;
    XClassHint hint{instance.data(), general.data()};
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
    // Sends the request now instead of leaving it in Xlib's output buffer.
    XFlush(info.info.x11.display);
}

std::optional<NativeWindowHandle> native_handle_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!window_manager_info(window, info)) return std::nullopt;
    switch (info.subsystem) {
        case SDL_SYSWM_X11:
            if (!info.info.x11.display || info.info.x11.window == 0) return std::nullopt;
            return NativeWindowHandle{
                NativeWindowHandle::X11{info.info.x11.display, static_cast<std::uint64_t>(info.info.x11.window)}};
        case SDL_SYSWM_WAYLAND:
            if (!info.info.wl.display || !info.info.wl.surface) return std::nullopt;
            return NativeWindowHandle{NativeWindowHandle::Wayland{info.info.wl.display, info.info.wl.surface}};
        default: return std::nullopt;
    }
}

}  // namespace vantric::platform::window::detail
