// The menu bar across the top of the window: "File", "Project", "Design", "Triangulation", "Raster",
// "Point Cloud", "Block Model" and "Drill Holes". An entry pushes one command, or opens the Import or Export
// dialog or the About window through their flags; none changes the model. "Project", "Raster" and
// "Drill Holes" have no entries yet and stand greyed out.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <vector>

#include "app/commands/command.h"
#include "ui/toolkit/types.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
struct ProjectOverview;
}  // namespace vantric::app

namespace vantric::app::ui::menus {

// The menu titles in the order of the bar, and which of them can be opened.
struct MenuTitle {
    const char* title;
    bool usable;
};
inline constexpr MenuTitle menu_titles[] = {
    {"File", true},         {"Project", false},     {"Design", true},      {"Triangulation", true},
    {"Raster", false},      {"Point Cloud", true},  {"Block Model", true}, {"Drill Holes", false},
};

// The toolkit's menu bar in one row at the region's cursor, as wide as its titles and one interaction height
// tall, with the menus' entries drawn while a menu is open. Returns the row's rectangle, which the window's
// hit test treats as controls rather than as the title area to drag the window by.
vantric::ui::toolkit::Rect menu_bar_panel(vantric::ui::toolkit::Region& region, App& app,
                                          const ProjectOverview& overview, std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::menus
