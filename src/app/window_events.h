// The single entry of every window event: events of the detached preview go to its own input handling; the
// main window's go first to the interface toolkit, then to the program's shortcuts, pointer buttons, the active
// tool and camera navigation; resizes are recorded, a close request starts the exit flow and a redraw request
// runs the frame. Nothing here blocks.
//
// Interface thread only.
#pragma once

#include "platform/window/events.h"
#include "platform/window/window.h"

namespace vantric::app {

struct App;

inline constexpr std::string_view events_log_target = "Vantric::app::events";

void handle_window_event(App& app, platform::window::ActiveEventLoop& loop, platform::window::WindowId window,
                         platform::window::WindowEvent event);

// Control+A: every design object of the active project on a loaded layer that is neither hidden nor locked.
void select_all_design_objects(App& app);
// Control+D: copies of the selected design objects as one undoable edit; the copies become the selection.
void duplicate_selection(App& app);

}  // namespace vantric::app
