// One entry of the application's list of drill-hole collections: the shared, read-only dataset with the
// state a user edits on it (name, visibility, colouring) and its dataset header.
//
// Interface-thread data; the dataset inside is never changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/dataset_header.h"
#include "model/drill_hole/drill_hole.h"
#include "model/drill_hole/drill_hole_coloring.h"
#include "model/drill_hole/drill_hole_source.h"
#include "model/ids.h"

namespace vantric::model::drill_hole {

struct DrillHoleCollection {
    DrillHoleId id;
    std::string name;
    std::shared_ptr<const DrillHoleDataset> dataset;
    DrillColorState color = default_drill_color_state();
    DatasetHeader header;
    bool visible = true;

    std::uint64_t hole_count() const { return dataset ? dataset->holes.size() : 0; }
    std::uint64_t field_count() const { return dataset ? dataset->fields.size() : 0; }
};

// The collection a finished load becomes under the given id and (already unique) name: the shared dataset,
// the default colour state, visible, and a header from the source's label (its lower-cased extension as
// format). The source itself is not kept.
DrillHoleCollection make_drill_hole_collection(LoadedDrillHoles load, DrillHoleId id, std::string unique_name);

}  // namespace vantric::model::drill_hole
