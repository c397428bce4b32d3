// Small operations of the dispatcher and its neighbours: hiding the selection, switching to a layer's project,
// clearing the active triangulation's draped raster, renaming a design layer or a dataset, default names for numeric
// variables and export files, a design object's anchor coordinate, the centre of a circle stored as a
// polyline and an up vector perpendicular to a viewing direction.
//
// Interface thread only where an App is taken.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "model/design_object.h"
#include "model/ids.h"
#include "model/item_refs.h"
#include "model/plot/drawing_settings.h"
#include "model/vector_math.h"

namespace vantric::model::block_model {
struct LoadedBlockModel;
}

namespace vantric::app {

struct App;

namespace commands {

using model::block_model::LoadedBlockModel;

void hide_selection(App& app);
void activate_layer_project(App& app, model::LayerId layer);
Status clear_triangulation_raster(App& app);
// Renames a layer of the active project as sent (the name neither trimmed nor made unique), as one undo edit,
// loaded or not.
void rename_design_layer(App& app, model::LayerId layer, std::string new_name);
// The item's current name: a layer of the active project, or a dataset entry whether loaded or not.
std::optional<std::string> find_project_item_name(const App& app, const model::DatasetRef& item);
// Renames a dataset entry (not a layer) to the trimmed name, made unique within its kind by " (2)", " (3)", …
void rename_project_item(App& app, const model::DatasetRef& item, std::string_view name);

std::optional<std::string> existing_numeric_variable_name(const std::optional<std::string>& name,
                                                          const LoadedBlockModel& model);
std::optional<std::string> default_numeric_variable_name(const std::optional<std::string>& name,
                                                         const LoadedBlockModel& model);

// Axis 0 x, 1 y, 2 z: of a point its position, of a polyline its first vertex, of a text its insertion point.
double design_object_anchor_coordinate(const model::DesignObject* object, std::uint8_t axis);

// A file stem from an item name: trimmed, characters that file systems reject replaced by "_", "layer" when
// nothing is left. The caller appends the extension.
std::string default_export_file_name(std::string_view item_name);
// "{stem}.png" from the first non-blank of the drawing's title and subtitle ("plot" when both are blank).
std::string default_drawing_file_name(const model::plot::DrawingDialogState& dialog);

// The centre of a full circle stored as two semicircular arcs, or none.
std::optional<model::Vec3> circle_centre_of_polyline(const std::vector<model::PolyVertex>& vertices, bool closed);

std::array<double, 3> perpendicular_up_vector(std::array<double, 3> direction, std::array<double, 3> up);

// The stem of a name read as a path: its last component without the last extension.
std::string file_stem_of_name(std::string_view name);
// "{stem} {suffix}" of the trimmed stem; the name itself when the stem is blank.
std::string default_output_name(std::string_view name, std::string_view suffix);

}  // namespace commands
}  // namespace vantric::app
