// Opening Create Block Model and the starting values it takes from a drill-hole collection: its first
// numeric field, a grid over its bounds with a small pad, blocks of a 25th of the largest extent, a range of
// a third of it and a sill from the field's value range. The dialog applies the same defaults when the user
// picks another collection.
//
// Interface thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/ids.h"

namespace vantric::model::drill_hole {
struct DrillHoleCollection;
struct DrillField;
}  // namespace vantric::model::drill_hole

namespace vantric::app {
struct App;
struct KrigingDialog;
}  // namespace vantric::app

namespace vantric::app::commands::dialogs {

// A collection the dialog can offer: loaded, with its data.
bool kriging_collection_usable(const model::drill_hole::DrillHoleCollection& collection);

// The numeric field of that name, or null.
const model::drill_hole::DrillField* numeric_drill_field(const model::drill_hole::DrillHoleCollection& collection,
                                                         std::string_view name);

// Variables, grid, block size and range from the collection (the output name is left alone); then the sill.
void apply_kriging_collection_defaults(KrigingDialog& dialog, const model::drill_hole::DrillHoleCollection& collection);

// sill = (max - min)^2 / 12 of the first chosen variable's value range, at least 1e-6; unchanged without one.
void refresh_kriging_sill(KrigingDialog& dialog, const model::drill_hole::DrillHoleCollection& collection);

// The output name Create Ore Triangulation proposes for a block model: "{} Ore" with the file stem of its name
// (the whole name when it has no stem).
std::string ore_triangulation_output_name(std::string_view block_model_name);

// Opens the dialog on the collection with that id when it is loaded, else on the first loaded one; with
// none loaded the dialog opens without a collection and keeps its other values.
void open_create_block_model_dialog(App& app, std::optional<model::DrillHoleId> id);

}  // namespace vantric::app::commands::dialogs
