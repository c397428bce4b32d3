// The detached top-down preview: once per frame, after the commands ran, the App's detach flag becomes a real
// second window with its own GPU surface and targets; a failure reports one ERROR line and docks again.
//
// Interface thread only.
#pragma once

#include "platform/window/window.h"

namespace vantric::app {

struct App;

// "Vantric | Slice preview · Wheel zoom · Middle-drag pan · F fit", 800 × 700, at least 320 × 240.
platform::window::WindowAttributes preview_window_attributes();

void update_top_down_preview(App& app, platform::window::ActiveEventLoop& loop);

// Every event of the preview window: resizing, closing (also Escape), F or Home to fit again, middle-drag to
// pan, the wheel to zoom about the pointer, the slice keys W, S, Q and E while Super is held without Control,
// and drawing on a redraw request.
void handle_top_down_preview_event(App& app, const platform::window::WindowEvent& event);

}  // namespace vantric::app
