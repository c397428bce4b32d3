// The block-model geometry jobs: Ordinary Kriging of a drill-hole collection into a new block model, and
// the ore triangulation around the blocks of a model whose variable passes a threshold filter. The starts
// check the request, hand the job a snapshot (the collection's shared data; a copy of the model's record
// with its shared geometry) and register the completion; the results join the project when their source is
// still loaded.
//
// Interface thread only; the job bodies run on job workers.
#pragma once

#include <string>
#include <string_view>

#include "app/commands/command_payloads.h"
#include "common/error.h"
#include "model/block_model/ore_triangulation.h"
#include "model/ids.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::datasets {

inline constexpr std::string_view kriging_job_label = "Ordinary Kriging…";
inline constexpr std::string_view ore_mesh_job_label = "Building ore mesh…";
inline constexpr std::string_view colour_variable_job_label = "Decoding block-model colour variable…";

// "The selected Drill Holes collection is no longer loaded", "Select at least one numeric drill-hole
// variable", "Drill-hole variable '{}' was selected more than once", "Drill-hole variable '{}' is not
// numeric"; the grid and variogram numbers are checked by the job. The result is announced with "Created
// block model '{}' by Ordinary Kriging" and installed; a failure other than "Cancelled" is logged as "Could
// not create block model: {}".
[[nodiscard]] Status start_ordinary_kriging(App& app, payload::Kriging request);

// "The selected block model is no longer loaded". The result is added through the triangulation operation
// result path: its report line, or "Triangulation operation failed: {}".
[[nodiscard]] Status start_ore_mesh_build(App& app, model::BlockModelId id, std::string variable,
                                          model::block_model::OreFilter filter, std::string output_name,
                                          double first_threshold, double second_threshold);

// "The selected block model is no longer loaded". Otherwise the variable becomes the model's colour variable at
// once, with a pending decode (its name only), and its values are decoded on a job worker. The decode is
// installed only while that variable (compared exactly) is still the model's colour variable; a failure
// other than "Cancelled" is logged as "Could not decode block-model colour variable '{}': {}".
[[nodiscard]] Status set_block_model_colour_variable(App& app, model::BlockModelId id, std::string variable);

// After a decode of `chosen` failed: when it is still the model's colour variable, the choice and its pending
// decode are dropped, so that the model is coloured as without a variable and choosing it again decodes anew.
void drop_failed_colour_choice(App& app, model::BlockModelId id, std::string_view chosen);

}  // namespace vantric::app::commands::datasets
