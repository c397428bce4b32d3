// The properties panel at the foot of the explorer column: its tab bar down the right edge (four settings
// pages, and a block-model, a triangulation and a design-objects page while there is something to show) and
// the open page in a scroll area. A click on a tab chooses the page in the App directly.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <cstdint>
#include <vector>

#include "app/commands/command.h"
#include "app/ui/dialogs/property_views.h"
#include "ui/toolkit/types.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
struct ProjectOverview;
}  // namespace vantric::app

namespace vantric::app::ui::menus {

// What the section pages can show in this frame.
using PropertiesTargets = dialogs::SelectionSummary;

// Brings the panel's targets up to date with the selection and returns them. While something is selected, a
// block model or triangulation shown before stays as long as it is still selected, else the first selected
// one in list order is taken, and the design objects become the selected ones, in id order. With nothing
// selected the targets stay, so the panel keeps showing what was selected last. Block models and
// triangulations that are not loaded, and objects the active project no longer has, are dropped every frame.
PropertiesTargets update_properties_targets(App& app, const ProjectOverview& overview);

// The page to show: the tab chosen last, or the "Interface" page while that tab's target is missing. The choice
// itself is kept, so its page returns with its target.
dialogs::PropertiesTab effective_properties_section(const App& app, const PropertiesTargets& targets);

// The tab bar's strip and hover colours, derived from the panel colour.
struct TabColours {
    vantric::ui::toolkit::Color32 strip;
    vantric::ui::toolkit::Color32 hover;
};
TabColours properties_tab_colours(vantric::ui::toolkit::Color32 panel, bool dark_theme);

// Draws the panel's content, the tab bar and the open page, filling `region`. `changed` is set when a page
// pushed a command.
void properties_content(vantric::ui::toolkit::Region& region, App& app, const ProjectOverview& overview,
                        std::vector<commands::Command>& commands, bool& changed);

// Adds the panel at the bottom of the explorer column and draws it. `changed` is set when a page pushed a
// command.
void properties_panel(vantric::ui::toolkit::Region& column, App& app, const ProjectOverview& overview,
                      std::vector<commands::Command>& commands, bool& changed);

}  // namespace vantric::app::ui::menus
