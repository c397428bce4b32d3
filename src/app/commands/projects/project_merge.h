// Merging other OMF projects into the open one. Every merged layer, object and dataset is new in the
// project: a fresh id and, where its name is taken, "{} ({})" from 2. Nothing the project held is renamed,
// replaced or removed. Coordinates are taken as they come: a differing reference system or unit only warns.
// A merge records no undo entry; the unsaved-changes check sees it.
//
// Interface thread only, inside the completion step of the import job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "formats/omf_project/omf_project_reader.h"
#include "model/design_database.h"
#include "model/project_document.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

// One imported file: the name it is reported under and what was read from it.
struct ImportedOmfProject {
    std::string file_name;
    formats::omf_project::OmfProjectImport content;
};

// Folds an imported design store into the project's: each imported layer a new layer (fresh id, name made
// unique among the project's layers, its colour, colour index, visibility and elevation), each object a copy
// under a fresh id on the layer that replaced its own (the project's first layer, or a new layer "0", when
// its layer is not in its store), hidden objects still hidden. Afterwards every layer of the project is
// loaded. Fails only when the project has no layer or object id left, which `check_design_id_capacity`
// rules out beforehand.
[[nodiscard]] Status merge_imported_design_database(model::ProjectDocument& project,
                                                    const model::DesignDatabase& imported);

// Whether the store can still give `layers` new layer ids and `objects` new object ids in its 32-bit local
// ranges; the error names the kind that would run out.
[[nodiscard]] Status check_design_id_capacity(const model::DesignDatabase& store, std::uint64_t layers,
                                              std::uint64_t objects);

// Merges the files, in order, into the active project: notices, reference system and units, origin, the
// designs, then rasters, triangulations, block models, drill-hole datasets and point clouds, each file ending
// with its summary line. Without an active project it warns and merges nothing; when the project cannot give
// every merged item an id it reports "OMF import failed: {:#}" and merges nothing.
void apply_omf_merge(App& app, std::vector<ImportedOmfProject> records);

// An f64 as the merge reports the origin: the shortest text that reads back to the same value, with a
// fractional part ("0.0", "1500.25"), in exponent form ("1e16", "1e-5") from 1e16 up and below 1e-4
// (zero aside); "NaN", "inf", "-inf".
std::string origin_coordinate_text(double value);

}  // namespace vantric::app::commands::projects
