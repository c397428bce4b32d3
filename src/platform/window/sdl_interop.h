// The native SDL window behind a layer window, for the one neighbour that must talk to SDL itself: the
// interface toolkit's SDL back end. Nothing else includes it; a GPU surface is made from `native_handle`.
#pragma once

#include "platform/window/window.h"

struct SDL_Window;

namespace vantric::platform::window {

// Null for a window that is not an SDL window (a test's stand-in) or that has been closed.
SDL_Window* native_window(const Window& window);

}  // namespace vantric::platform::window
