// The properties page of the side bar: four tabs edit the viewer settings, three show what is selected in
// the scene. The settings tabs edit the App's edit copy of the settings and send them on as one
// `Command::UpdateSettings` carrying a complete `AppSettings` when an edit commits and the copy differs from
// the live settings, or when "Restore Defaults" is clicked. The page itself never changes the live settings
// or the model.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/commands/command.h"
#include "app/settings.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
struct ProjectOverview;
}  // namespace vantric::app

namespace vantric::app::ui::dialogs {

enum class PropertiesTab : std::uint8_t {
    Interface = 0,
    Camera = 1,
    Performance = 2,
    Developer = 3,
    BlockModel = 4,
    Triangulation = 5,
    DesignObjects = 6,
};

struct SelectionSummary;

// Draws the page for `tab`. `edited` is set when a property view pushed a command. The selection pages show
// `targets` when given (what the properties panel keeps), else the live selection.
void settings_page(vantric::ui::toolkit::Region& region, App& app, const ProjectOverview& overview, PropertiesTab tab,
                   std::vector<commands::Command>& commands, bool& edited, const SelectionSummary* targets = nullptr);

// The edit copy with one tab's fields at their defaults and the other tabs' edits kept.
AppSettings with_camera_defaults(AppSettings settings);
AppSettings with_performance_defaults(AppSettings settings);

// "Restore Defaults": enabled while `current` differs from `defaults`; the hover text names the tab.
// Returns whether it was clicked.
bool settings_restore_defaults_button(const AppSettings& current, const AppSettings& defaults,
                                      std::string_view section_title);

}  // namespace vantric::app::ui::dialogs
