// What the geometry editing tools share: finding a polyline of the active project, new ids, derived
// polylines that keep their source's layer and style, warnings under each tool's log target and the
// refresh after a step.
//
// Interface thread only.
#pragma once

#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "logging/activity.h"
#include "model/design_object.h"

namespace vantric::app::commands::design::support {

inline constexpr std::string_view fuse_target = "Vantric::app::commands::drawing::fuse";
inline constexpr std::string_view split_target = "Vantric::app::commands::drawing::split";
inline constexpr std::string_view offset_target = "Vantric::app::commands::drawing::offset";
inline constexpr std::string_view relimit_target = "Vantric::app::commands::drawing::relimit";
inline constexpr std::string_view drape_target = "Vantric::app::commands::drawing::drape";
inline constexpr std::string_view edit_target = "Vantric::app::commands::drawing";

// The object in the active project, or null.
const model::DesignObject* active_object(const App& app, model::ObjectId id);
// The polyline in the active project, or null.
const model::DesignPolyline* active_polyline(const App& app, model::ObjectId id);

// A polyline derived from `source`: a new id, the source's layer, colour, fill and line weight.
model::DesignObject derived_polyline(const model::DesignPolyline& source, model::ObjectId id,
                                     std::vector<model::PolyVertex> vertices, bool closed);

// Refreshes the derived item state and asks for the scene to be rebuilt and redrawn.
void refresh_after_step(App& app);

// A level-2 console warning under the tool's log target.
void warn(std::string_view target, std::string text);

}  // namespace vantric::app::commands::design::support
