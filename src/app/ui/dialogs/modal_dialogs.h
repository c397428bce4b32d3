// The dialog host: once per frame, after the panels and before the chrome frames, it draws every
// confirmation and every data dialog whose App state asks for it, in a fixed order that is also the order in
// which they take Enter and Escape. The dialogs are floating windows, not modal: any number can be open and
// the viewport stays usable. The host never changes the model; it pushes commands and resets dialog fields
// of the App, as the dialogs' buttons do.
//
// Interface thread only.
#pragma once

#include <vector>

#include "app/commands/command.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
struct ProjectOverview;
}  // namespace vantric::app

namespace vantric::app::ui::dialogs {

// Draws the dialogs of this frame. Returns true when the Create Triangulation dialog was open when its turn
// came (the frame builder then makes the renderer redraw its cached scene).
bool show_modal_dialogs(vantric::ui::toolkit::Region& root, App& app, const ProjectOverview& overview,
                        std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::dialogs
