#include "app/ui/menus/viewport_context_menu.h"

namespace vantric::app::ui::menus {

void object_context_menu(App&, const ProjectOverview&, std::vector<commands::Command>&, bool&) {}

}  // namespace vantric::app::ui::menus
