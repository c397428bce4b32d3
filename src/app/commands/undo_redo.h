// One step back or forward through the application's single edit history, on the active project's design
// store, with the interactive state brought in line afterwards (selection, tools, loaded layers).
//
// Interface thread only.
#pragma once

namespace vantric::app {
struct App;
}

namespace vantric::app::commands {

// Undo when `undo` is set, redo otherwise. A pending move is put back first in either case.
void undo_or_redo(App& app, bool undo);

}  // namespace vantric::app::commands
