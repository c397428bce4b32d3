// The object property commands: one property of a list of design objects set at once (colour, closed flag,
// fill, line weight, one coordinate), and moving or copying objects to another layer. Each change is one
// undo step; unchanged, missing and locked objects are passed over.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "common/error.h"
#include "model/design_object.h"
#include "model/ids.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::design {

// A value that no object could store (a non-finite colour, coordinate or weight, a negative weight) is
// refused with an error before anything changes.
Status batch_set_color(App& app, const std::vector<model::ObjectId>& ids, model::ObjectColor color);
Status batch_set_closed(App& app, const std::vector<model::ObjectId>& ids, bool closed);
Status batch_set_fill_style(App& app, const std::vector<model::ObjectId>& ids, model::FillStyle fill);
Status batch_set_line_weight(App& app, const std::vector<model::ObjectId>& ids, float weight);
Status batch_set_axis_value(App& app, const std::vector<model::ObjectId>& ids, double value, std::uint8_t axis);
void move_objects_to_layer(App& app, const std::vector<model::ObjectId>& ids, model::LayerId layer, bool copy);

}  // namespace vantric::app::commands::design
