// Drill holes in the open project: importing a bundle of mapped CSV files (one read job, installed by
// `install_loaded_drill_holes`), and closing, removing and showing or hiding a collection.
//
// Interface thread only; the reading runs on a job worker.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "model/drill_hole/drill_hole_source.h"
#include "model/ids.h"
#include "model/stored_color_map.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::datasets {

// Checks the source (a DHD file: "DHD drillhole sources are no longer supported"; every file of a CSV bundle
// a regular file: "One or more drillhole CSV sources no longer exist") and starts the read, unless an equal
// source is still being read. The collection is installed into the project active now; an install that
// fails (no drill-hole id left) is reported as the load's failure.
Status import_drill_hole_sources(App& app, model::drill_hole::DrillHoleSource source);

// Unloads the collection (it stays in the list), withdraws its jobs and forgets its item keys.
void close_drill_hole_collection(App& app, model::DrillHoleId id);
// Withdraws its jobs, forgets its keys and deletes the collection; a deletion marks the project changed and
// writes the session file.
void remove_drill_hole_collection(App& app, model::DrillHoleId id);
// Flips the collection's visibility and raises its revision.
void toggle_drill_hole_visibility(App& app, model::DrillHoleId id);

// The colouring edits of a loaded collection (an id of none does nothing). A field (none: uniform white)
// takes its default ramp or category colours; a preset (0..3) installs its stops and interpolation; a stop
// list is kept only when 2 to 12 usable stops remain; at most 12 category colours are kept.
void set_drill_hole_colour_field(App& app, model::DrillHoleId id, std::optional<std::string> field);
void set_drill_hole_colour_preset(App& app, model::DrillHoleId id, std::uint8_t preset);
void set_drill_hole_colour_stops(App& app, model::DrillHoleId id, const std::vector<model::StoredColorStop>& stops);
void set_drill_hole_category_colours(App& app, model::DrillHoleId id,
                                     std::vector<std::pair<std::string, std::array<float, 4>>> colours);

}  // namespace vantric::app::commands::datasets
