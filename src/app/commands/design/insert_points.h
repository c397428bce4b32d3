// The selected polylines that the insert-point commands work on, and whether "At intersection" has anything
// to insert.
//
// Interface thread only.
#pragma once

#include <vector>

#include "model/design_object.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::design {

// The selected design objects that are polylines of the active project, in the selection's order.
std::vector<const model::DesignPolyline*> collect_selected_polylines(const App& app);

// Keeps the App's `insert_intersections_available` up to date: recomputed when the open projects or the
// selected design objects have changed since the last call.
void update_intersection_availability(App& app);

}  // namespace vantric::app::commands::design
