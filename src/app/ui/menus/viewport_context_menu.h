// The entries of the viewport's object context menu, for the current selection: "Colour by..." for a
// selected drill-hole dataset, "Move to Layer..." for selected design objects, "Hide Selection" and
// "Lock Selection" for any selection, and "Close". Every entry that acts closes the menu with
// `Command::CloseContextMenu` after its own effect. The frame builder draws the menu's window, header and
// frame around it while the menu is open.
//
// Interface thread only, inside the frame.
#pragma once

#include <vector>

#include "app/commands/command.h"

namespace vantric::app {
struct App;
struct ProjectOverview;
}  // namespace vantric::app

namespace vantric::app::ui::menus {

// Draws the entries into the toolkit window being built (the menu's frame, below its header).
// "Move to Layer..." stores the Move to Layer request in the App at once (which opens that dialog), and
// "Lock Selection" locks every selected item at once, emptying the selection and setting `scene_invalidated`
// when it locked anything; the other entries act through the commands they push.
void object_context_menu(App& app, const ProjectOverview& overview, std::vector<commands::Command>& commands,
                         bool& scene_invalidated);

}  // namespace vantric::app::ui::menus
