// The drill-hole colouring dialog: uniform white, a numeric field through a colour ramp with editable stops,
// or a text field with one colour per category. It shows the collection's colouring as it is each frame and
// sends every change as a command; it keeps no copy of its own.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <vector>

#include "app/commands/command.h"

namespace vantric::model::drill_hole {
struct DrillHoleCollection;
}

namespace vantric::app::ui::dialogs {

// The body for one collection: at most one command of each colouring kind per frame.
void drill_hole_display_dialog(const model::drill_hole::DrillHoleCollection& collection,
                               std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::dialogs
