// The explorer column on the left of the main window: the tools strip with the file toolbar, the explorer tree
// and, below it, the properties panel. The tree lists the tracked projects and, under the active one, its
// design layers and the five dataset sections, each row with its toggles, double-click load and unload and
// its context menu. Nothing here changes the model: every action appends one command to the frame's list,
// except Import and Export, which open their dialogs through the App's flags at once.
//
// The tree is flattened into rows every frame and only the rows in view are laid out, so a project with
// thousands of items costs a frame what a screenful costs.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <functional>
#include <vector>

#include "app/commands/command.h"
#include "ui/shell/chrome.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
struct ProjectOverview;
}  // namespace vantric::app

namespace vantric::app::ui::panels {

using vantric::ui::shell::Rgba8;

// The five buttons of the file toolbar: Save Project, Import, Export, Undo and Redo, left to right.
void file_toolbar(vantric::ui::toolkit::Region& region, App& app, const ProjectOverview& overview,
                  std::vector<commands::Command>& commands, bool can_undo, bool can_redo);

// The tree, filling the region's remaining space.
void explorer_tree(vantric::ui::toolkit::Region& region, App& app, const ProjectOverview& overview,
                   std::vector<commands::Command>& commands, Rgba8 tree_colour);

// The column's content in its order: the tools strip, the properties panel at the bottom (its content drawn
// by `properties`), and the tree in the space between.
void explorer_column(vantric::ui::toolkit::Region& region, App& app, const ProjectOverview& overview,
                     std::vector<commands::Command>& commands, Rgba8 panel_fill, Rgba8 tree_colour,
                     const std::function<void(vantric::ui::toolkit::Region&)>& properties);

}  // namespace vantric::app::ui::panels
