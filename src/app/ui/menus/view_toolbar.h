// The view toolbar: a column of eight buttons at the right edge of the 3-D view for how the scene is looked at
// (reset, zoom to extents, vertical exaggeration, X-ray, points, wireframes, the vertical slice view, flying).
// A button pushes its command, or flips X-ray or opens the exaggeration panel in the App at once.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <string>
#include <vector>

#include "app/commands/command.h"
#include "ui/icons/icon_set.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
}

namespace vantric::app::ui::menus {

inline constexpr float view_toolbar_width = 30.0f;

// One button as the App's state shows it now.
struct ViewToolbarButton {
    const char* id;
    vantric::ui::icons::Icon icon;
    std::string tooltip;
    bool selected;
};

// The eight buttons, top to bottom.
std::vector<ViewToolbarButton> view_toolbar_buttons(const App& app);

// The column's background, its button group and buttons, drawn into the floating area at the column. With
// fewer than eight rows the buttons continue in further columns to the right, each column its own group.
void view_toolbar_area(vantric::ui::toolkit::Region& region, App& app, std::vector<commands::Command>& commands,
                       std::size_t rows = 8);

}  // namespace vantric::app::ui::menus
