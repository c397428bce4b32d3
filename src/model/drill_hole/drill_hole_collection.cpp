/*
 * Turns a finished load into a list entry: the dataset pointer is moved, so the holes stay shared,
 * while colouring and visibility keep their member defaults.
 */
#include "model/drill_hole/drill_hole_collection.h"

#include <utility>

namespace vantric::model::drill_hole {

DrillHoleCollection make_drill_hole_collection(LoadedDrillHoles load, DrillHoleId id, std::string unique_name) {
    DrillHoleCollection collection;
    collection.id = id;
    collection.name = std::move(unique_name);
    collection.dataset = std::move(load.dataset);
    collection.header = build_dataset_header(drill_hole_source_label(load.source), std::nullopt);
    return collection;
}

}  // namespace vantric::model::drill_hole
